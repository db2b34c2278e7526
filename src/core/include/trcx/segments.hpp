// How the translation judges each segment a file's ranges name, the plan it follows, and the
// points of a printed segment. Every tool that shows or exports a file's points goes through
// judge_segment, so none of them can disagree with the translation about a segment.
//
// A tool reads a file's points the way the translation does:
//   auto record = std::make_unique<MEASUREMENT>(); // about 30 KB: keep it off the stack
//   const load_report r = read_results(source, *record);
//   const translation_plan plan = plan_translation(*record, r.ranges); // r.status == ok
//   for (int i = 0; i < plan.count; ++i)                               // !plan.refused
//       for (int bin = plan.segments[i].first_bin; bin <= plan.segments[i].last_bin; ++bin)
//           use(point_at(*record, plan.segments[i], bin));
#pragma once

#include "trcx/extended_precision.hpp"
#include "trcx/record.hpp"

#include <string>
#include <vector>

namespace trcx {

enum class refusal_reason {
    no_such_segment,      // the index lies beyond the table
    bin_tags_not_numbers, // a first or last bin tag is NaN
    bins_outside_row,     // a selected bin lies outside 0..400 (FFT) or 0..1000 (HF)
    step_not_finite,      // the frequency step is infinite or NaN
    frequency_not_finite, // a printed frequency is infinite or NaN
};

struct segment_refusal {
    segment_kind kind;
    int index;
    refusal_reason reason;
};

// "its bin tags are not numbers"; the row size named by bins_outside_row depends on the kind.
std::string describe(refusal_reason reason, segment_kind kind);
// "FFT segment 3: its bin tags are not numbers"
std::string describe(const segment_refusal& refusal);
// "trcxlate refuses FFT segment 3: its bin tags are not numbers", as every tool says it.
std::string refused_by_trcxlate(const segment_refusal& refusal);

// A segment that prints at least one line: bins first_bin..last_bin, all inside the row, each
// with a finite frequency; bin b lies at startf + b * resol.
struct printed_segment {
    segment_kind kind;
    int index;
    int first_bin;
    int last_bin;
    double startf;
    double resol;
};

enum class segment_state {
    unused,  // first-bin tag 1e300 or more
    empty,   // first bin above the last: prints nothing, whatever its other tags say
    refused, // cannot be printed faithfully: reason
    printed, // printed
};

// "unused", "empty", "refused" or "printed"
const char* segment_state_name(segment_state state);

struct segment_judgement {
    segment_kind kind;
    int index;
    segment_state state;
    refusal_reason reason{};   // when refused
    printed_segment printed{}; // when printed
};

// How the translation treats segment `index` (0 or more) of a kind. The checks of a refusal run
// in the order of refusal_reason.
segment_judgement judge_segment(const MEASUREMENT& record, segment_kind kind, int index);

// The segments `ranges` names, FFT before HF, each kind in ascending index order from 0 (a
// negative index names none), each judged on its own.
std::vector<segment_judgement> judge_segments(const MEASUREMENT& record,
                                              const segment_ranges& ranges);

inline constexpr int max_printed_segments = fft_segments + hf_segments;

struct translation_plan {
    bool refused = false;
    segment_refusal refusal{};
    int count = 0; // printed segments, FFT before HF, each in ascending index order
    printed_segment segments[max_printed_segments]{};
};

// The segments of `ranges` as the translation prints them; the first refused segment refuses the
// whole plan.
translation_plan plan_translation(const MEASUREMENT& record, const segment_ranges& ranges);

struct trace_point {
    double freq;
    double ampl;
    bool spur;
};

// The point the translation prints for `bin` of a printed segment.
trace_point point_at(const MEASUREMENT& record, const printed_segment& segment, int bin);

// The same for every bin of one segment, its frequency step set up once: for tools that walk
// all of a segment's points.
class segment_points {
  public:
    segment_points(const MEASUREMENT& record, const printed_segment& segment);
    trace_point at(int bin) const;

  private:
    const std::int16_t* words_;
    int bins_;
    frequency_series frequencies_;
};

// Every point a plan prints, in its order, as the exports give them: begin(segment) before
// each segment's first point, then point(segment, bin, trace_point, word) for each of its bins.
// The one loop behind csv's rows and the HDF5 and MAT columns, so that they hold the same
// points.
template <typename Begin, typename Point>
void for_each_printed_point(const MEASUREMENT& record, const translation_plan& plan, Begin&& begin,
                            Point&& point)
{
    for (int i = 0; i < plan.count; ++i) {
        const printed_segment& s = plan.segments[i];
        if (s.last_bin < s.first_bin) continue;
        begin(s);
        const segment_points points(record, s);
        const std::int16_t* words = trace_row(record, s.kind, s.index);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin)
            point(s, bin, points.at(bin), words[bin]);
    }
}

} // namespace trcx
