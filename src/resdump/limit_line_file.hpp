// A limit line (a mask) read from the CSV file --mask names, as plot, analyze and catalog take it.
#pragma once

#include "trcx/noise_figures.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace resdump {

struct limit_line_file {
    std::vector<trcx::curve_point> points;
    std::string problem; // "cannot open: No such file or directory", "line 3: ..."; empty when read
};

// The limit line a CSV file holds (trcx::parse_limit_line), read as every input is: a regular
// file, at most a mebibyte.
limit_line_file read_limit_line(const std::filesystem::path& path);

} // namespace resdump
