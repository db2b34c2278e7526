/*
 * Turns each judgement from judge_segments into a summary, in the same order, so unused, empty and
 * refused segments keep their place with only the judgement filled in. For a printed one, a single
 * pass over its words gathers the amplitude range and the counts of points and spurs.
 */
#include "trcx/segment_survey.hpp"

#include "trcx/amplitude.hpp"

#include <algorithm>
#include <cstdint>

namespace trcx {

std::vector<segment_summary> survey_segments(const MEASUREMENT& record,
                                             const segment_ranges& ranges)
{
    std::vector<segment_summary> out;
    for (const segment_judgement& j : judge_segments(record, ranges)) {
        segment_summary s{j};
        if (s.state == segment_state::printed) {
            // The frequencies of the two ends alone: the amplitudes come from the words.
            const segment_points points(record, s.printed);
            s.first_frequency = points.at(s.printed.first_bin).freq;
            s.last_frequency = points.at(s.printed.last_bin).freq;
            const std::int16_t* words = trace_row(record, s.printed.kind, s.printed.index);
            for (int bin = s.printed.first_bin; bin <= s.printed.last_bin; ++bin) {
                double ampl = 0;
                const bool spur = unscale_trace_data(words[bin], &ampl) == 1;
                // The first point seeds both ends of the range, so a segment of only negative
                // amplitudes does not report a maximum of 0.
                if (s.points == 0) s.min_amplitude = s.max_amplitude = ampl;
                s.min_amplitude = std::min(s.min_amplitude, ampl);
                s.max_amplitude = std::max(s.max_amplitude, ampl);
                ++s.points;
                s.spurs += spur;
            }
        }
        out.push_back(s);
    }
    return out;
}

} // namespace trcx
