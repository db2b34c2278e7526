// The subcommands, one file each, over the shared helpers of run.hpp and writing.hpp. Each takes
// the parsed command line and returns the exit status.
#pragma once

#include "options.hpp"

#include <string>

namespace resdump {

int run_info(const options& opt);
int run_check(const options& opt);
int run_csv(const options& opt);
int run_json(const options& opt);
int run_translate(const options& opt);
int run_verify(const options& opt);
int run_plot(const options& opt);
int run_analyze(const options& opt);
int run_catalog(const options& opt);

// Why `output` names no catalogue format this build writes; empty when it names one.
std::string catalog_name_problem(const std::string& output);

} // namespace resdump
