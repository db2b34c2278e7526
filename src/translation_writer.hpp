// The ASCII translation of a loaded measurement record: six header lines, then one
// frequency-amplitude line per displayed bin of every printed FFT segment, then HF segment.
//
// The quiet core works on a record passed to it: plan_translation checks every segment the
// ranges visit and either refuses the first that cannot be printed faithfully or lists those to
// print; point_at gives one printed point; write_translation writes the text to a stream and
// reports write errors. generate_freq_ampl_pairs is the program's layer over them: it
// translates the process-wide record into a named file with the program's messages and exits.
//
// A tool reads a file's points the way the translation does:
//   auto record = std::make_unique<MEASUREMENT>(); // about 30 KB: keep it off the stack
//   const load_report r = read_results(source, *record);
//   const translation_plan plan = plan_translation(*record, r.ranges); // r.status == ok
//   for (int i = 0; i < plan.count; ++i)                               // !plan.refused
//       for (int bin = plan.segments[i].first_bin; bin <= plan.segments[i].last_bin; ++bin)
//           use(point_at(*record, plan.segments[i], bin));
#pragma once

#include "result_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace trcx {

// Decodes one amplitude word (given as a double) into *dbc; returns 1 for a spur, else 0.
int unscale_trace_data(double i_ampl, double* dbc);

// The "%5.2f" field of the amplitude that unscale_trace_data decodes from `word`, the same text
// as format_fixed gives, computed from the word alone. `out` needs room for 7 characters.
char* format_amplitude(char* out, std::int16_t word);

// A first-bin tag this large marks a segment that was set up but not measured.
inline constexpr double unused_segment = 1e300;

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

// "FFT" or "HF"
const char* kind_name(segment_kind kind);

// "its bin tags are not numbers"; the row size named by bins_outside_row depends on the kind.
std::string describe(refusal_reason reason, segment_kind kind);
// "FFT segment 3: its bin tags are not numbers"
std::string describe(const segment_refusal& refusal);

// A segment that prints at least one line: bins first_bin..last_bin, all inside the row, each
// with a finite frequency.
struct printed_segment {
    segment_kind kind;
    int index;
    int first_bin;
    int last_bin;
    double startf;
    double resol;
};

inline constexpr int max_printed_segments = fft_segments + hf_segments;

struct translation_plan {
    bool refused = false;
    segment_refusal refusal{};
    int count = 0; // printed segments, FFT before HF, each in ascending index order
    printed_segment segments[max_printed_segments]{};
};

// Visits the segments of `ranges` as the translation does; skips negative indices, unused
// segments (first-bin tag 1e300 or more) and segments whose first bin lies above the last.
translation_plan plan_translation(const MEASUREMENT& record, const segment_ranges& ranges);

struct trace_point {
    double freq;
    double ampl;
    bool spur;
};

trace_point point_at(const MEASUREMENT& record, const printed_segment& segment, int bin);

// Writes the header and the lines of a plan that was not refused; false after a write error.
bool write_translation(const MEASUREMENT& record, const translation_plan& plan, std::FILE* out);

// Translates Measurement into output_file_name. A refused segment ends the process with status 1
// before the output is opened, as do an output that cannot be created and a failed write.
void generate_freq_ampl_pairs(std::int16_t ff1, std::int16_t ff2, std::int16_t rf1,
                              std::int16_t rf2, const char* output_file_name);

} // namespace trcx
