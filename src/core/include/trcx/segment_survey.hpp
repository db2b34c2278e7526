// Every segment a file's ranges name, judged on its own, with the figures of a printed one's
// points. For tools that show a file rather than translate it: the translation itself stops at
// the first refused segment (plan_translation).
#pragma once

#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <vector>

namespace trcx {

struct segment_summary : segment_judgement {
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
