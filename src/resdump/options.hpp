// What a resdump command line asks for, as every subcommand reads it.
#pragma once

#include "plot.hpp"
#include "trcx/code_page.hpp"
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

struct options {
    std::vector<std::string> inputs;
    std::string output;
    std::string translations;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    progress_mode progress = progress_mode::automatic;
    bool quiet = false; // no progress bar and no summary line
    bool overwrite = false;
    bool json = false; // info --json
    int indent = -1;   // json: spaces per level, or compact
    bool jsonl = false;
    bool crlf = false;
    bool lf = false;
    bool overlay = false;
    bool one_of_many = false;  // plot: the image is one of many a parent resdump draws
    bool strict = false;       // check, verify
    bool csv = false;          // analyze
    std::vector<double> spots; // analyze, catalog: offsets in Hz
    std::vector<std::pair<double, double>> bands; // analyze, catalog: from and to, in Hz
    bool bridge_gaps = false;                     // analyze, catalog: bands across gaps
    trcx::limit_lines masks;                      // analyze, catalog: limit lines by carrier
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437; // titles shown to people
    plot_options plot;
};

} // namespace resdump
