// resdump: looks inside .RES result files, translates, checks, exports and plots them, whole
// archives at a time.
//   resdump info|check|csv|json|plot|translate|verify FILE|FOLDER... [options]
//   resdump SUBCOMMAND --help
// Folders are walked for result files. Every file is processed even when another fails; the exit
// status is 0 when all succeeded, 1 when any failed, 2 for a command line that cannot be used,
// 128 plus the signal's number when a signal stopped the run.

#include "commands.hpp"
#include "console.hpp"
#include "limit_line_file.hpp"
#include "options.hpp"
#include "plot.hpp"
#include "stop.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/frequency_text.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/text.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;
using resdump::options;

namespace {

struct subcommand {
    const char* name;
    const char* description;
    int (*run)(const options&);
    CLI::App* app = nullptr;
};

// Every subcommand, in the order --help lists them.
subcommand subcommands[] = {
    {"info", "summary per file: title, carrier, dates, segments, and whether trcxlate accepts it",
     resdump::run_info},
    {"check", "one line per file: ok, or exactly what is wrong", resdump::run_check},
    {"csv", "the translated points as CSV (kind,segment,bin,frequency_hz,amplitude,spur)",
     resdump::run_csv},
    {"json", "the whole record and the translated points as JSON", resdump::run_json},
    {"translate", "the text trcxlate writes, for every file, as STEM.TXT in the output folder",
     resdump::run_translate},
    {"verify",
     "compare each file's existing translation (STEM.TXT) with what it translates to "
     "today",
     resdump::run_verify},
    {"plot", "amplitude against frequency as SVG, PNG or PDF", resdump::run_plot},
    {"analyze",
     "phase-noise figures per file (amplitudes read as L(f) in dBc/Hz): spot noise, "
     "integrated noise, RMS phase and jitter, residual FM, spurs, a limit line",
     resdump::run_analyze},
#ifdef TRCX_SQLITE
    {"catalog", "one table of the archive, a row per file and per spur, in SQLite or CSV",
     resdump::run_catalog},
#else
    {"catalog", "one table of the archive, a row per file, in CSV", resdump::run_catalog},
#endif
};

CLI::App* subcommands_named(const char* name)
{
    for (const subcommand& sub : subcommands)
        if (std::strcmp(sub.name, name) == 0) return sub.app;
    return nullptr;
}

// What every subcommand takes: its inputs, how many files at once, and what it shows while it
// works.
void add_common(CLI::App* sub, options& opt)
{
    sub->add_option("INPUT", opt.inputs,
                    "result files (.RES), and folders to search for them (names ending in .res "
                    "in any case); a name starting with - as ./-NAME or after --")
        ->required();
    sub->add_option("-j,--jobs", opt.jobs, "files worked on at once (default: the cores)")
        ->check(CLI::Range(1u, 1024u));
    CLI::Option* shown = sub->add_flag_callback(
        "--progress", [&opt] { opt.progress = resdump::progress_mode::shown; },
        "a progress bar on standard error, wherever it goes");
    sub->add_flag_callback(
           "--no-progress", [&opt] { opt.progress = resdump::progress_mode::hidden; },
           "no progress bar (by default one runs on a terminal, for five files "
           "or more, when standard output is no pipe)")
        ->excludes(shown);
    sub->add_flag("-q,--quiet", opt.quiet, "no progress bar and no summary line");
}

void add_overwrite(CLI::App* sub, options& opt)
{
    sub->add_flag("--overwrite", opt.overwrite,
                  "replace an existing file that differs (by default it is kept, and the run "
                  "fails); one with the same bytes is always left untouched");
}

// Into `encoding`: plot keeps its own with the plot's other settings.
void add_title_encoding(CLI::App* sub, trcx::text_encoding& encoding)
{
    sub->add_option_function<std::string>(
           "--title-encoding",
           [&encoding](const std::string& name) {
               const trcx::encoding_choice choice = trcx::encoding_named(name);
               if (!choice.encoding) throw CLI::ValidationError("--title-encoding", choice.refusal);
               encoding = *choice.encoding;
           },
           "the code page titles were written in, for showing them: cp437 (the DOS default) or "
           "latin-1")
        ->type_name("NAME");
}

void add_export_output(CLI::App* sub, options& opt)
{
    sub->add_option("-o,--output", opt.output,
                    "output file (several inputs: one table), or a folder (an existing one, or "
                    "a name ending in /: one file per input, mirroring the folders named); - or "
                    "none: standard output");
    add_overwrite(sub, opt);
}

std::optional<double> positive_frequency(const std::string& text)
{
    const std::optional<double> hz = trcx::parse_frequency(text);
    if (!hz || !(*hz > 0) || !std::isfinite(*hz)) return std::nullopt;
    return hz;
}

// "20m", "20mHz": a number with a lower-case m, milli or a mistyped M.
bool milli_frequency(const std::string& text)
{
    const std::string_view t(text);
    return (t.ends_with("m") || t.ends_with("mHz") || t.ends_with("mhz")) &&
           trcx::parse_frequency(text.substr(0, text.rfind('m')));
}

// Why `text` is no frequency, for the messages of every option that takes one.
std::string not_a_frequency(const std::string& text)
{
    if (text.empty()) return "a frequency is missing (12e3, 12k, 20M and 1.5G are frequencies)";
    if (milli_frequency(text))
        return trcx::shown_name(text) +
               ": a lower-case m would be milli, which no option takes (M is mega: 20M)";
    return trcx::shown_name(text) + " is no frequency above 0 Hz (12e3, 12k, 20M and 1.5G are)";
}

double frequency_argument(const std::string& text)
{
    if (const std::optional<double> hz = positive_frequency(text)) return *hz;
    throw CLI::ValidationError(not_a_frequency(text));
}

// Reads the limit lines of --mask [CARRIER=]FILE, each a CSV file of offset_hz,dbc lines, into
// `lines`: plot keeps its own with the plot's other settings. A FILE whose name holds a = after
// something that reads as a frequency is named ./FILE.
void add_mask(CLI::App* sub, trcx::limit_lines& lines, const char* help)
{
    sub->add_option_function<std::vector<std::string>>(
           "--mask",
           [&lines](const std::vector<std::string>& given) {
               for (const std::string& arg : given) {
                   const std::size_t equals = arg.find('=');
                   const std::optional<double> carrier =
                       equals == std::string::npos ? std::nullopt
                                                   : positive_frequency(arg.substr(0, equals));
                   const std::string name = carrier ? arg.substr(equals + 1) : arg;
                   // 10m=ocxo.csv is a carrier mistyped, not a file of that name.
                   if (!carrier && equals != std::string::npos &&
                       !fs::exists(trcx::path_from_name(arg)) &&
                       milli_frequency(arg.substr(0, equals)))
                       throw CLI::ValidationError("--mask " +
                                                  not_a_frequency(arg.substr(0, equals)));
                   resdump::limit_line_file line =
                       resdump::read_limit_line(trcx::path_from_name(name));
                   if (!line.problem.empty())
                       throw CLI::ValidationError("--mask " + trcx::shown_name(name) + ": " +
                                                  line.problem);
                   trcx::limit_line read{name, std::move(line.points)};
                   if (!carrier ? lines.every.has_value() : lines.given_for(*carrier) != nullptr)
                       throw CLI::ValidationError(
                           "--mask " + trcx::shown_name(arg) + ": " +
                           (carrier ? "a limit line for carrier " +
                                          trcx::readable_frequency(*carrier) + " is given already"
                                    : std::string("a limit line for every carrier is given "
                                                  "already (CARRIER=FILE gives one a carrier)")));
                   if (carrier)
                       lines.by_carrier.emplace_back(*carrier, std::move(read));
                   else
                       lines.every = std::move(read);
               }
           },
           help)
        ->type_name("[CARRIER=]FILE");
}

constexpr const char* mask_help =
    "a limit line, CSV lines offset_hz,dbc (power law between its points): pass or fail, the "
    "worst margin and where it lies. CARRIER=FILE gives the line of the files of that carrier "
    "(--mask 1G=pll.csv --mask 10M=ocxo.csv), FILE alone that of every other file; repeatable";

void add_bridge_gaps(CLI::App* sub, bool& bridge)
{
    sub->add_flag("--bridge-gaps", bridge,
                  "integrate across a gap in the curve (a stretch no segment measured) as the "
                  "power law between the points either side, and say so; without it a band that "
                  "crosses a gap is refused");
}

// FROM:TO in Hz, as analyze and plot take a band.
std::pair<double, double> band_argument(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CLI::ValidationError("--band needs FROM:TO in Hz, not " + trcx::shown_name(text));
    return {frequency_argument(text.substr(0, colon)), frequency_argument(text.substr(colon + 1))};
}

void add_bands_and_spots(CLI::App* sub, options& opt, const char* band_help, const char* spot_help)
{
    sub->add_option_function<std::vector<std::string>>(
           "--band",
           [&opt](const std::vector<std::string>& bands) {
               for (const std::string& band : bands)
                   opt.bands.push_back(band_argument(band));
           },
           band_help)
        ->type_name("FROM:TO");
    sub->add_option_function<std::vector<std::string>>(
           "--spot",
           [&opt](const std::vector<std::string>& spots) {
               for (const std::string& spot : spots)
                   opt.spots.push_back(frequency_argument(spot));
           },
           spot_help)
        ->type_name("HZ");
}

void add_options(subcommand& sub, options& opt)
{
    CLI::App* app = sub.app;
    const std::string name = sub.name;
    if (name == "info") {
        app->add_flag("--json", opt.json, "the same as JSON");
        add_title_encoding(app, opt.title_encoding);
    } else if (name == "check") {
        app->add_flag("--strict", opt.strict,
                      "a file with notes (odd but readable: bytes after the last table, a date "
                      "that is no date...) is not ok either");
    } else if (name == "csv") {
        add_export_output(app, opt);
    } else if (name == "json") {
        add_export_output(app, opt);
        CLI::Option* indent = app->add_option("--indent", opt.indent,
                                              "spaces per level, for people (default: "
                                              "compact, several files one a line)")
                                  ->check(CLI::Range(0, 16));
        app->add_flag("--jsonl", opt.jsonl, "JSON Lines: one file's object a line, no array")
            ->excludes(indent);
        add_title_encoding(app, opt.title_encoding);
    } else if (name == "translate") {
        app->add_option("-o,--output", opt.output, "output folder (created if needed)")->required();
        CLI::Option* crlf =
            app->add_flag("--crlf", opt.crlf, "line ends as DOS wrote them: CR LF for every LF");
        app->add_flag("--lf", opt.lf,
                      resdump::dos_line_ends ? "line ends as LF (CR LF is this build's default)"
                                             : "line ends as LF (this build's default)")
            ->excludes(crlf);
        add_overwrite(app, opt);
    } else if (name == "verify") {
        app->add_option("--translations", opt.translations,
                        "folder holding the translations, mirroring the folders named as "
                        "translate -o mirrors them (default: beside each file)");
        CLI::Option* crlf = app->add_flag("--crlf", opt.crlf,
                                          "require CR LF line ends, as DOS "
                                          "wrote them");
        app->add_flag("--lf", opt.lf, "require LF line ends")->excludes(crlf);
        app->add_flag("--strict", opt.strict,
                      "a ^Z (0x1A) at the end, which DOS copy tools appended, is a difference");
    } else if (name == "analyze") {
        add_bands_and_spots(app, opt,
                            "a band to integrate over, FROM:TO in Hz (--band 12k:20M); the whole "
                            "curve and the common bands it covers are always given",
                            "an offset in Hz for spot noise, besides each decade inside the curve");
        add_bridge_gaps(app, opt.bridge_gaps);
        add_mask(app, opt.masks, mask_help);
        CLI::Option* csv = app->add_flag("--csv", opt.csv, "one CSV row per figure");
        app->add_flag("--json", opt.json, "JSON, an object per file")->excludes(csv);
        app->add_option("--indent", opt.indent, "with --json: spaces per level, for people")
            ->check(CLI::Range(0, 16));
    } else if (name == "catalog") {
        app->add_option("-o,--output", opt.output,
#ifdef TRCX_SQLITE
                        "the catalogue: .sqlite or .db (tables files and spurs), or .csv (the "
                        "files' rows)"
#else
                        "the catalogue, a .csv table of the files' rows (this build has no "
                        "SQLite)"
#endif
                        )
            ->required();
        add_bands_and_spots(app, opt,
                            "a band whose figures the table bands holds for every file, FROM:TO "
                            "in Hz (--band 12k:20M), so that files measured over different "
                            "offsets compare over the same one; repeatable",
                            "an offset whose spot noise the table spots holds for every file; "
                            "repeatable");
        add_bridge_gaps(app, opt.bridge_gaps);
        add_mask(app, opt.masks, mask_help);
        add_title_encoding(app, opt.title_encoding);
        add_overwrite(app, opt);
        app->callback([&opt] {
            if (const std::string problem = resdump::catalog_name_problem(opt.output);
                !problem.empty())
                throw CLI::ValidationError(problem);
        });
    } else if (name == "plot") {
        app->add_option("-o,--output", opt.output,
                        "image file; its extension (.svg, .png, .pdf) picks the format. Several "
                        "inputs without --overlay give NAME-INPUT.EXT each")
            ->required();
        // A resdump drawing many images gives each to a process of its own with -o naming it:
        // an image among many, not one the user named, so never written in place of a FIFO or
        // a device. Not for people: hidden from --help.
        app->add_flag("--one-of-many", opt.one_of_many)->group("");
        app->add_flag("--linear", opt.plot.linear, "linear frequency axis (shows points at 0 Hz)");
        app->add_flag("--overlay", opt.overlay, "all inputs on one plot, with a legend");
        app->add_option("--title", opt.plot.title, "heading in place of the files' title");
        add_title_encoding(app, opt.plot.title_encoding);
        app->add_option_function<std::vector<std::string>>(
               "--xlim",
               [&opt](const std::vector<std::string>& range) {
                   opt.plot.xlim.clear();
                   for (const std::string& hz : range) {
                       const std::optional<double> f = trcx::parse_frequency(hz);
                       if (!f) throw CLI::ValidationError("--xlim: " + not_a_frequency(hz));
                       opt.plot.xlim.push_back(*f);
                   }
               },
               "frequency axis, LOW,HIGH in Hz (--xlim 10,1M)")
            ->expected(2)
            ->delimiter(',')
            ->type_name("HZ");
        app->add_option("--ylim", opt.plot.ylim,
                        "amplitude axis, LOW,HIGH in dBc (--ylim=-170,-100)")
            ->expected(2)
            ->delimiter(',')
            ->type_name("DBC");
        CLI::Option* annotate = app->add_flag(
            "--annotate", opt.plot.annotate,
            "read the amplitudes as phase noise L(f) in dBc/Hz: the spot noise at each decade "
            "offset, and the noise integrated over the band with its rms phase and jitter");
        app->add_option_function<std::string>(
               "--band",
               [&opt](const std::string& text) {
                   const auto [from, to] = band_argument(text);
                   opt.plot.band = {from, to};
               },
               "the band --annotate integrates, FROM:TO in Hz (default: the whole curve)")
            ->type_name("FROM:TO")
            ->needs(annotate);
        add_bridge_gaps(app, opt.plot.bridge_gaps);
        add_mask(app, opt.plot.masks,
                 "limit line: a CSV file of offset_hz,dbc lines, drawn with the stretches of the "
                 "curve above it and the worst margin; CARRIER=FILE for the files of that carrier "
                 "only (--mask 1G=pll.csv), repeatable");
        app->add_option("--size", opt.plot.size,
                        "image size in pixels (default 1200x750; SVG and PDF pages at 150 "
                        "pixels to the inch: 8 by 5 inches)")
            ->type_name("WIDTHxHEIGHT");
        add_overwrite(app, opt);
        app->callback([&opt] {
            if (const std::string problem = resdump::plot_options_problem(opt.plot);
                !problem.empty())
                throw CLI::ValidationError(problem);
            std::error_code ec;
            if (fs::is_directory(trcx::path_from_name(opt.output), ec))
                throw CLI::ValidationError(opt.output + " is a folder; -o names the image file");
            if (const std::string problem = resdump::image_name_problem(opt.output);
                !problem.empty())
                throw CLI::ValidationError(problem);
        });
    }
}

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
    CLI::App app{"resdump: looks inside .RES result files, translates, checks, exports and plots "
                 "them, whole archives at a time."};
    app.set_version_flag("--version", "resdump " TRCX_VERSION);
    app.require_subcommand(1);
    options opt;
    for (subcommand& sub : subcommands) {
        sub.app = app.add_subcommand(sub.name, sub.description);
        add_common(sub.app, opt);
        add_options(sub, opt);
    }
    // --help lists what this build can do; `resdump plot` still says why it cannot.
    if (resdump::plotting_unavailable()) subcommands_named("plot")->group("");

    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (const subcommand& sub : subcommands)
            known = known || std::strcmp(sub.name, argv[1]) == 0;
        if (!known) {
            std::string names;
            for (const subcommand& sub : subcommands)
                if (!sub.app->get_group().empty())
                    names += std::string(names.empty() ? "" : ", ") + sub.name;
            std::fprintf(stderr,
                         "resdump: no subcommand %s; the subcommands are %s (resdump --help)\n",
                         trcx::shown_name(argv[1]).c_str(), names.c_str());
            return 2;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        for (const subcommand& sub : subcommands) {
            if (argc < 2 || std::strcmp(sub.name, argv[1]) != 0) continue;
            const std::string dash = unknown_option(sub.app, argc, argv, 2);
            if (dash.empty()) break;
            std::fprintf(stderr,
                         "resdump %s: no option %s; a file whose name starts with - is named "
                         "./%s, or after --\n",
                         sub.name, trcx::shown_name(dash).c_str(), trcx::shown_name(dash).c_str());
            return 2;
        }
        return app.exit(e) == 0 ? 0 : 2;
    }
    for (const subcommand& sub : subcommands)
        if (sub.app->parsed()) return sub.run(opt);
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
