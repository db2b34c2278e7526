#include "trcx/segment_survey.hpp"

#include <algorithm>

namespace trcx {

std::vector<segment_summary> survey_segments(const MEASUREMENT& record,
                                             const segment_ranges& ranges)
{
    std::vector<segment_summary> out;
    for (const segment_judgement& j : judge_segments(record, ranges)) {
        segment_summary s{j};
        if (s.state == segment_state::printed) {
            const segment_points points(record, s.printed);
            for (int bin = s.printed.first_bin; bin <= s.printed.last_bin; ++bin) {
                const trace_point p = points.at(bin);
                if (s.points == 0) {
                    s.first_frequency = p.freq;
                    s.min_amplitude = s.max_amplitude = p.ampl;
                }
                s.last_frequency = p.freq;
                s.min_amplitude = std::min(s.min_amplitude, p.ampl);
                s.max_amplitude = std::max(s.max_amplitude, p.ampl);
                ++s.points;
                s.spurs += p.spur;
            }
        }
        out.push_back(s);
    }
    return out;
}

} // namespace trcx
