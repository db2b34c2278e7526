// A limit line (a mask) read from a CSV file of offset_hz,dbc lines, as every tool takes one:
// a regular file of at most a mebibyte.
#pragma once

#include "trcx/noise_figures.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace trcx {

struct limit_line_file {
    std::vector<curve_point> points;
    int error = 0;       // the errno of opening or reading it, when that failed
    std::string problem; // "cannot read it: ...", "line 3: ..."; empty when read
};

// The limit line the file holds (parse_limit_line).
limit_line_file read_limit_line(const std::filesystem::path& path);

} // namespace trcx
