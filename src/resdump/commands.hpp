// The subcommands, one file each, over the shared helpers of run.hpp and writing.hpp. Each takes
// the parsed command line and returns the exit status.
#pragma once

#include "options.hpp"

namespace resdump {

int run_info(const options& opt);
int run_check(const options& opt);
int run_csv(const options& opt);
int run_json(const options& opt);
int run_translate(const options& opt);
int run_verify(const options& opt);
int run_plot(const options& opt);

} // namespace resdump
