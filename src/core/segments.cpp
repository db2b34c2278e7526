/*
 * Decides from a record's tag rows which segments can be printed, and gives their points.
 * judge_segment sorts one segment into a state, and judge_segments applies it over the requested
 * ranges, fft before hf. plan_translation keeps the printed ones but stops at the first refusal,
 * which the describe functions put into words. segment_points then reads a judged segment's
 * frequencies and amplitudes bin by bin.
 */
#include "trcx/segments.hpp"

#include "trcx/amplitude.hpp"
#include "trcx/extended_precision.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace trcx {

std::string describe(refusal_reason reason, segment_kind kind)
{
    switch (reason) {
    case refusal_reason::no_such_segment:
        return "the table has no such segment";
    case refusal_reason::bin_tags_not_numbers:
        return "its bin tags are not numbers";
    case refusal_reason::bins_outside_row:
        return "it selects bins outside 0.." + std::to_string(bin_count(kind) - 1);
    case refusal_reason::step_not_finite:
        return "its frequency step is not a finite number";
    case refusal_reason::frequency_not_finite:
        return "a frequency is not a finite number";
    }
    return "unknown reason";
}

std::string describe(const segment_refusal& refusal)
{
    return std::string(kind_name(refusal.kind)) + " segment " + std::to_string(refusal.index) +
           ": " + describe(refusal.reason, refusal.kind);
}

std::string refused_by_trcxlate(const segment_refusal& refusal)
{
    return "trcxlate refuses " + describe(refusal);
}

const char* segment_state_name(segment_state state)
{
    switch (state) {
    case segment_state::unused:
        return "unused";
    case segment_state::empty:
        return "empty";
    case segment_state::refused:
        return "refused";
    case segment_state::printed:
        return "printed";
    }
    return "unknown";
}

segment_judgement judge_segment(const MEASUREMENT& record, segment_kind kind, int index)
{
    assert(index >= 0);
    // Starts as refused, so refuse has only a reason to add; the other outcomes overwrite the
    // state.
    segment_judgement j{kind, index, segment_state::refused};
    auto refuse = [&](refusal_reason reason) {
        j.reason = reason;
        return j;
    };
    if (index >= segment_count(kind)) return refuse(refusal_reason::no_such_segment);
    const double* tags = tag_row(record, kind, index);
    // Tested before the NaN check, so an unused segment is not refused for a NaN in its second
    // tag. A NaN here compares false and falls through to that check.
    if (tags[0] >= unused_segment) {
        j.state = segment_state::unused;
        return j;
    }
    if (std::isnan(tags[0]) || std::isnan(tags[1]))
        return refuse(refusal_reason::bin_tags_not_numbers);
    // Bin numbers are the tags truncated toward zero.
    const double first_bin = std::trunc(tags[0]);
    // A first tag of -0.5 becomes -0, which passes the test against 0 below and selects bin 0.
    const double last_bin = std::trunc(tags[1]);
    // Comes before the range check: tags 5 and -3 make an empty segment, not a refused one.
    if (first_bin > last_bin) {
        j.state = segment_state::empty;
        return j;
    }
    // Compared as doubles, because converting an infinite or huge tag to int would be undefined;
    // the casts below rely on this check.
    if (first_bin < 0 || last_bin > bin_count(kind) - 1)
        return refuse(refusal_reason::bins_outside_row);
    const int divisor = kind == segment_kind::fft ? fft_bins - 1 : record.Rfa_bins_used;
    const printed_segment s{kind,
                            index,
                            static_cast<int>(first_bin),
                            static_cast<int>(last_bin),
                            tags[2],
                            extended_step(tags[2], tags[3], divisor)};
    // The step goes first so that a bad one is reported as such and not as a bad frequency. The
    // start has no check of its own: if it is not finite, the frequency check catches it.
    if (!std::isfinite(s.resol)) return refuse(refusal_reason::step_not_finite);
    // Rounding is monotonic, so the frequencies between stay finite when both ends are.
    if (!std::isfinite(extended_frequency(s.startf, s.resol, s.first_bin)) ||
        !std::isfinite(extended_frequency(s.startf, s.resol, s.last_bin)))
        return refuse(refusal_reason::frequency_not_finite);
    j.state = segment_state::printed;
    j.printed = s;
    return j;
}

std::vector<segment_judgement> judge_segments(const MEASUREMENT& record,
                                              const segment_ranges& ranges)
{
    std::vector<segment_judgement> judged;
    // A negative start is raised to 0, which judge_segment asserts. The upper end is not lowered,
    // so an index past the table comes back refused as no_such_segment.
    for (const segment_kind kind : {segment_kind::fft, segment_kind::hf})
        for (int seg = std::max(range_first(ranges, kind), 0); seg <= range_last(ranges, kind);
             ++seg)
            judged.push_back(judge_segment(record, kind, seg));
    return judged;
}

translation_plan plan_translation(const MEASUREMENT& record, const segment_ranges& ranges)
{
    translation_plan plan;
    for (const segment_judgement& j : judge_segments(record, ranges)) {
        // Segments planned before the refusal stay in the plan, so test refused before using them.
        // Unused and empty segments are passed over silently.
        if (j.state == segment_state::refused) {
            plan.refused = true;
            plan.refusal = {j.kind, j.index, j.reason};
            return plan;
        }
        if (j.state == segment_state::printed) {
            assert(plan.count < max_printed_segments);
            plan.segments[plan.count++] = j.printed;
        }
    }
    return plan;
}

// Sets up a segment_points on each call; a loop over many bins should keep one instead, as
// survey_segments does.
trace_point point_at(const MEASUREMENT& record, const printed_segment& segment, int bin)
{
    return segment_points(record, segment).at(bin);
}

segment_points::segment_points(const MEASUREMENT& record, const printed_segment& segment)
    : words_(trace_row(record, segment.kind, segment.index)), bins_(bin_count(segment.kind)),
      frequencies_(segment.startf, segment.resol)
{
}

trace_point segment_points::at(int bin) const
{
    // The limit is the whole row, not the segment's own first and last bins.
    assert(bin >= 0 && bin < bins_);
    trace_point p{frequencies_.at(bin), 0.0, false};
    p.spur = unscale_trace_data(words_[bin], &p.ampl) == 1;
    return p;
}

} // namespace trcx
