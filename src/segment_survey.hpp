// Every segment a file's ranges name, judged on its own: printed (with its points' figures),
// unused, empty, or refused and why. For tools that show a file rather than translate it; the
// translation itself stops at the first refused segment (plan_translation).
#pragma once

#include "result_reader.hpp"
#include "translation_writer.hpp"

#include <vector>

namespace trcx {

enum class segment_state {
    printed, // prints points..: first_bin to last_bin
    unused,  // first-bin tag 1e300 or more
    empty,   // first bin above the last
    refused, // the translation would refuse it: reason
};

struct segment_summary {
    segment_kind kind;
    int index;
    segment_state state;
    printed_segment printed{}; // when printed
    refusal_reason reason{};   // when refused
    int points = 0;
    int spurs = 0;
    double first_frequency = 0; // of the first and the last printed bin
    double last_frequency = 0;
    double min_amplitude = 0;
    double max_amplitude = 0;
};

// The segments from index 0 up within `ranges`, FFT before HF, in ascending index order.
std::vector<segment_summary> survey_segments(const MEASUREMENT& record,
                                             const segment_ranges& ranges);

} // namespace trcx
