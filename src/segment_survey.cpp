/*
 * Judges each segment in a record's ranges by running the translation's planner on it alone, so
 * one refused segment doesn't hide those after it. The plan decides the state, and for a printed
 * segment its points are then walked to gather counts, end frequencies and amplitude limits.
 */
#include "segment_survey.hpp"

#include <algorithm>

namespace trcx {

namespace {

void survey_kind(const MEASUREMENT& record, segment_kind kind, int first, int last,
                 std::vector<segment_summary>& out)
{
    // Negative indices are skipped, and the int counter can pass a last index of 32767 without
    // wrapping.
    for (int seg = std::max(first, 0); seg <= last; ++seg) {
        // A range of this one segment makes the translation's own checks judge it alone.
        const segment_ranges alone =
            kind == segment_kind::fft
                ? segment_ranges{std::int16_t(seg), std::int16_t(seg), -1, -1}
                : segment_ranges{-1, -1, std::int16_t(seg), std::int16_t(seg)};
        const translation_plan plan = plan_translation(record, alone);
        segment_summary s{kind, seg, segment_state::printed};
        if (plan.refused) {
            s.state = segment_state::refused;
            s.reason = plan.refusal.reason;
        } else if (plan.count == 0) {
            // Indexing is in bounds here: the planner refuses a segment beyond the table, so this
            // branch sees existing rows only.
            const double first_tag =
                kind == segment_kind::fft ? record.Fft_tags[seg][0] : record.Hf_tags[seg][0];
            s.state = first_tag >= unused_segment ? segment_state::unused : segment_state::empty;
        } else {
            // The other kind's range of -1 adds nothing, so the plan's one entry is this segment.
            s.printed = plan.segments[0];
            for (int bin = s.printed.first_bin; bin <= s.printed.last_bin; ++bin) {
                const trace_point p = point_at(record, s.printed, bin);
                // The first point seeds both limits; starting from 0, amplitudes of -50 and -40
                // would leave the maximum at 0.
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
}

} // namespace

std::vector<segment_summary> survey_segments(const MEASUREMENT& record,
                                             const segment_ranges& ranges)
{
    std::vector<segment_summary> out;
    survey_kind(record, segment_kind::fft, ranges.ff1, ranges.ff2, out);
    survey_kind(record, segment_kind::hf, ranges.rf1, ranges.rf2, out);
    return out;
}

} // namespace trcx
