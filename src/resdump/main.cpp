// resdump: looks inside .RES result files, translates, checks, exports and plots them, whole
// archives at a time.
//   resdump info|check|csv|json|translate|verify|plot|analyze|catalog|envelope|report|hdf5|mat
//   FILE|FOLDER...
//           [options]
//   resdump SUBCOMMAND --help
// Folders are walked for result files. Every file is processed even when another fails; the exit
// status is 0 when all succeeded, 1 when any failed, 2 for a command line that cannot be used,
// 128 plus the signal's number when a signal stopped the run.

#include "commands.hpp"
#include "console.hpp"
#include "plot/plot.hpp"
#include "stop.hpp"
#include "trcx/text.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

struct subcommand {
    const char* name;
    const char* summary;
    resdump::declared_run (*declare)(CLI::App&);
};

// Every subcommand, in the order --help lists them.
constexpr subcommand subcommands[] = {
    {"info", "summary per file: title, carrier, dates, segments, and whether trcxlate accepts it",
     resdump::declare_info},
    {"check", "one line per file: ok, or exactly what is wrong", resdump::declare_check},
    {"csv", "the translated points as CSV (kind,segment,bin,frequency_hz,amplitude,spur)",
     resdump::declare_csv},
    {"json", "the whole record and the translated points as JSON", resdump::declare_json},
    {"translate", "the text trcxlate writes, for every file, as STEM.TXT in the output folder",
     resdump::declare_translate},
    {"verify",
     "compare each file's existing translation (STEM.TXT) with what it translates to "
     "today",
     resdump::declare_verify},
    {"plot", "amplitude against frequency as SVG, PNG or PDF", resdump::declare_plot},
    {"analyze",
     "phase-noise figures per file (amplitudes read as L(f) in dBc/Hz): spot noise, "
     "integrated noise, RMS phase and jitter, residual FM, spurs, a limit line",
     resdump::declare_analyze},
#ifdef TRCX_SQLITE
    {"catalog", "one table of the archive, a row per file and per spur, in SQLite or CSV",
     resdump::declare_catalog},
#else
    {"catalog", "one table of the archive, a row per file, in CSV", resdump::declare_catalog},
#endif
    {"envelope",
     "a population view: per group of files, the spread of their noise curves on one grid "
     "(files measured and percentiles per offset), and the files that stand out",
     resdump::declare_envelope},
    {"report",
     "the archive as pages a browser opens from the file system: a summary, every file in one "
     "table, and a page per file with its curve and figures",
     resdump::declare_report},
    {"hdf5",
     "the archive as one HDF5 file: a group per file, nested as its folders, with its points "
     "as datasets and its header and catalogue figures as attributes",
     resdump::declare_hdf5},
    {"mat",
     "the archive as one MATLAB file: the struct array measurements, an element per file, "
     "with its points, header and catalogue figures",
     resdump::declare_mat},
};

// The first argument of `sub`'s part of the command line that looks like an option it does not
// have ("-dash.RES"), or empty; "--" ends the options.
std::string unknown_option(const CLI::App* sub, int argc, char** argv, int first)
{
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg.size() < 2 || arg[0] != '-') continue;
        if ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.') continue; // a negative number
        const std::string name = arg.substr(0, arg.find('='));
        const std::string flag = arg[1] == '-' ? name : arg.substr(0, 2);
        if (sub->get_option_no_throw(flag) == nullptr && flag != "--help" && flag != "-h")
            return arg;
    }
    return {};
}

int run(int argc, char** argv)
{
    CLI::App app{resdump::plotting_unavailable()
                     ? "resdump: looks inside .RES result files, translates, checks and exports "
                       "them, whole archives at a time."
                     : "resdump: looks inside .RES result files, translates, checks, exports and "
                       "plots them, whole archives at a time."};
    app.set_version_flag("--version", "resdump " TRCX_VERSION);
    app.require_subcommand(1);
    std::vector<std::pair<CLI::App*, resdump::declared_run>> declared;
    for (const subcommand& sub : subcommands) {
        CLI::App* part = app.add_subcommand(sub.name, sub.summary);
        declared.emplace_back(part, sub.declare(*part));
    }
    // --help lists what this build can do; `resdump plot` still says why it cannot.
    if (resdump::plotting_unavailable()) app.get_subcommand("plot")->group("");
    if (resdump::hdf5_unavailable()) app.get_subcommand("hdf5")->group("");
    if (resdump::mat_unavailable()) app.get_subcommand("mat")->group("");

    // The subcommand the line names, if it names one.
    CLI::App* named = nullptr;
    for (const auto& [part, run] : declared)
        if (argc > 1 && part->get_name() == argv[1]) named = part;
    if (argc > 1 && argv[1][0] != '-' && named == nullptr) {
        std::string names;
        for (const auto& [part, run] : declared)
            if (!part->get_group().empty()) names += (names.empty() ? "" : ", ") + part->get_name();
        std::fprintf(stderr, "resdump: no subcommand %s; the subcommands are %s (resdump --help)\n",
                     trcx::shown_name(argv[1]).c_str(), names.c_str());
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (named != nullptr) {
            if (const std::string dash = unknown_option(named, argc, argv, 2); !dash.empty()) {
                std::fprintf(stderr,
                             "resdump %s: no option %s; a file whose name starts with - is named "
                             "./%s, or after --\n",
                             argv[1], trcx::shown_name(dash).c_str(),
                             trcx::shown_name(dash).c_str());
                return 2;
            }
        }
        if (e.get_exit_code() == 0) return app.exit(e); // --help, --version
        const std::string who = named ? "resdump " + named->get_name() : "resdump";
        std::fprintf(stderr, "%s: %s (%s --help)\n", who.c_str(), e.what(), who.c_str());
        return 2;
    }
    for (const auto& [part, run] : declared)
        if (part->parsed()) return run();
    std::fprintf(stderr, "resdump: a subcommand is required (resdump --help)\n");
    return 2;
}

// Every thread allocates and frees a record's curves and texts, from a few hundred KiB to a few
// MiB, for every file. glibc would map and unmap each of them, or give the freed memory back
// and fault it in again for the next file, which costs as much as the work on it; kept, the
// memory held stays what the files in flight need.
void keep_freed_memory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    keep_freed_memory();
    resdump::catch_stop_signals();
    int status = run(argc, argv);
    if (const std::string error = resdump::finish_output(); !error.empty()) {
        std::fprintf(stderr, "resdump: cannot write standard output: %s\n", error.c_str());
        status = 1;
    }
    if (const int signal = resdump::stop_seen()) return resdump::stopped_status(signal);
    return status;
}
