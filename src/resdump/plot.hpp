// Amplitude against frequency of one or several loaded files, drawn by PLplot into an SVG, PNG
// or PDF file (chosen by the output's extension).
#pragma once

#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <string>
#include <vector>

namespace resdump {

struct plot_input {
    std::string label; // the legend's name for the file when several share a plot
    const trcx::MEASUREMENT* record;
    trcx::translation_plan plan; // accepted: its segments are drawn
};

struct plot_result {
    bool drawn = false;
    std::string error; // when not drawn
    long left_out = 0; // points at 0 Hz or below, which a logarithmic axis cannot show
};

// Why this build cannot plot ("this build has no plotting (...)"), or null when it can.
const char* plotting_unavailable();

plot_result draw_plot(const std::vector<plot_input>& inputs, const std::string& output,
                      bool linear);

} // namespace resdump
