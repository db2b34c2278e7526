// The subcommands, one file each. Each declares its options on its part of the command line,
// into a value of its own, and returns what runs it with them once the line is parsed: the exit
// status.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace resdump {

using declared_run = std::function<int()>;

declared_run declare_info(CLI::App& app);
declared_run declare_check(CLI::App& app);
declared_run declare_csv(CLI::App& app);
declared_run declare_json(CLI::App& app);
declared_run declare_translate(CLI::App& app);
declared_run declare_verify(CLI::App& app);
declared_run declare_plot(CLI::App& app);
declared_run declare_analyze(CLI::App& app);
declared_run declare_catalog(CLI::App& app);
declared_run declare_envelope(CLI::App& app);
declared_run declare_report(CLI::App& app);
declared_run declare_hdf5(CLI::App& app);
declared_run declare_mat(CLI::App& app);

// A subcommand this build has not: it takes the options every subcommand takes and anything else
// on its line, and says `why` (in --help too), exiting with 1.
declared_run declare_unavailable(CLI::App& app, const char* why);

// Why this build has no hdf5 or no mat ("this build has no HDF5 (...)"), or null when it has.
const char* hdf5_unavailable();
const char* mat_unavailable();

} // namespace resdump
