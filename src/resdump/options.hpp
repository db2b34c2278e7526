// The parts of a command line several subcommands share; each subcommand's file holds its own
// options beside them, and option_declarations.hpp declares them on the command line.
#pragma once

#include "trcx/noise_figures.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace resdump {

enum class progress_mode { automatic, shown, hidden };

// Whether translate ends lines in CR LF unless --lf is given: where text files have them.
#ifdef _WIN32
inline constexpr bool dos_line_ends = true;
#else
inline constexpr bool dos_line_ends = false;
#endif

// What every subcommand takes: its inputs, how many files at once, and what it shows while it
// works.
struct common_options {
    std::vector<std::string> inputs;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    progress_mode progress = progress_mode::automatic;
    bool quiet = false; // no progress bar and no summary line
};

// The figures analyze and catalog give besides the ones they always give.
struct figure_options {
    std::vector<double> spots;                    // offsets in Hz
    std::vector<std::pair<double, double>> bands; // from and to, in Hz
    bool bridge_gaps = false;                     // bands across gaps
    trcx::limit_lines masks;                      // limit lines by carrier
};

} // namespace resdump
