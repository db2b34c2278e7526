/*
 * Declares shared command-line options on a CLI::App and ties each to a variable the caller owns.
 * The references are written while the command line is parsed, so those variables must live until
 * parsing ends. Values that need more than a plain conversion go through callbacks, which throw
 * CLI::ValidationError with a message for the user; that is a CLI::ParseError, so a bad value ends
 * the run before any input is worked on. Frequencies in bands, spots and mask carriers share one
 * reader and one set of messages.
 */
#include "option_declarations.hpp"

#include "commands.hpp"
#include "trcx/file_name.hpp"
#include "trcx/frequency_text.hpp"
#include "trcx/limit_line_file.hpp"
#include "trcx/text.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace resdump {

namespace {

// Empty for text that does not parse and for zero, negative, infinite or NaN values; the test is
// written as !(x > 0) because NaN fails every comparison.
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
    // The text before the last m must itself be a frequency: "20mHz" is cut to "20" and qualifies,
    // while a word that merely ends in m does not.
    return (t.ends_with("m") || t.ends_with("mHz") || t.ends_with("mhz")) &&
           trcx::parse_frequency(text.substr(0, text.rfind('m')));
}

double frequency_argument(const std::string& text)
{
    if (const std::optional<double> hz = positive_frequency(text)) return *hz;
    throw CLI::ValidationError(not_a_frequency(text));
}

constexpr const char* figures_mask_help =
    "a limit line, CSV lines offset_hz,dbc (power law between its points): pass or fail, the "
    "worst margin and where it lies. CARRIER=FILE gives the line of the files of that carrier "
    "(--mask 1G=pll.csv --mask 10M=ocxo.csv), FILE alone that of every other file; repeatable";

} // namespace

// Options left out do not touch their fields, so the defaults are whatever opt holds when it is
// passed in.
void declare_common(CLI::App& app, common_options& opt)
{
    app.add_option("INPUT", opt.inputs,
                   "result files (.RES), and folders to search for them (names ending in .res "
                   "in any case); a name starting with - as ./-NAME or after --")
        ->required();
    app.add_option("-j,--jobs", opt.jobs, "files worked on at once (default: the cores)")
        ->check(CLI::Range(1u, 1024u))
        ->type_name("N");
    // Kept so that --no-progress can exclude it: giving both is a parse error, not a matter of
    // which came last.
    CLI::Option* shown = app.add_flag_callback(
        "--progress", [&opt] { opt.progress = progress_mode::shown; },
        "a progress bar on standard error, wherever it goes");
    app.add_flag_callback(
           "--no-progress", [&opt] { opt.progress = progress_mode::hidden; },
           "no progress bar (by default one runs on a terminal, for five files "
           "or more, when standard output is no pipe)")
        ->excludes(shown);
    app.add_flag("-q,--quiet", opt.quiet, "no progress bar and no summary line");
}

void declare_overwrite(CLI::App& app, bool& overwrite)
{
    app.add_flag("--overwrite", overwrite,
                 "replace an existing file that differs (by default it is kept, and the run "
                 "fails); one with the same bytes is always left untouched");
}

void declare_export_output(CLI::App& app, std::string& output, bool& overwrite)
{
    // Stored as typed; whether it means a file, a folder or standard output is not decided here.
    app.add_option("-o,--output", output,
                   "output file (several inputs: one table), or a folder (an existing one, or "
                   "a name ending in /: one file per input, mirroring the folders named); - or "
                   "none: standard output")
        ->type_name("OUT");
    declare_overwrite(app, overwrite);
}

void declare_title_encoding(CLI::App& app, trcx::text_encoding& encoding)
{
    app.add_option_function<std::string>(
           "--title-encoding",
           [&encoding](const std::string& name) {
               // An unknown name is refused with the reason the lookup gives, and encoding keeps
               // the value it had.
               const trcx::encoding_choice choice = trcx::encoding_named(name);
               if (!choice.encoding) throw CLI::ValidationError("--title-encoding", choice.refusal);
               encoding = *choice.encoding;
           },
           "the code page titles were written in, for showing them: cp437 (the DOS default) or "
           "latin-1")
        ->type_name(std::string(trcx::encoding_name(trcx::text_encoding::cp437)) + "|" +
                    trcx::encoding_name(trcx::text_encoding::latin1));
}

CLI::Option* declare_indent(CLI::App& app, int& indent, const char* help)
{
    // The range keeps out negative numbers, which json_writer takes to mean compact, so compact
    // output comes from leaving the option off, if indent starts negative.
    return app.add_option("--indent", indent, help)->check(CLI::Range(0, 16))->type_name("N");
}

// The cases go from the most specific to the general one: "" is called missing, "20m" gets the
// hint about M, and "abc" or "0" falls through to the last message.
std::string not_a_frequency(const std::string& text)
{
    if (text.empty()) return "a frequency is missing (12e3, 12k, 20M and 1.5G are frequencies)";
    if (milli_frequency(text))
        return trcx::shown_name(text) +
               ": a lower-case m would be milli, which no option takes (M is mega: 20M)";
    return trcx::shown_name(text) + " is no frequency above 0 Hz (12e3, 12k, 20M and 1.5G are)";
}

std::pair<double, double> band_argument(const std::string& text)
{
    // Splits at the first colon: "1k:1M" gives 1000 and 1000000. An empty side, as in ":1M", is
    // reported as a missing frequency. The two ends are not compared with each other here.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CLI::ValidationError("--band needs FROM:TO in Hz, not " + trcx::shown_name(text));
    return {frequency_argument(text.substr(0, colon)), frequency_argument(text.substr(colon + 1))};
}

// A FILE whose name holds a = after something that reads as a frequency is named ./FILE.
void declare_mask(CLI::App& app, trcx::limit_lines& lines, const char* help)
{
    // The files are read inside the callback, during parsing, so one that cannot be read or parsed
    // stops the command line with its problem.
    app.add_option_function<std::vector<std::string>>(
           "--mask",
           [&lines](const std::vector<std::string>& given) {
               for (const std::string& arg : given) {
                   // "1G=pll.csv" gives the carrier 1 GHz and the file pll.csv. In "a=b.csv" the
                   // part before the = is no frequency, so the whole argument is the file name.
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
                   // Read before the duplicate check below, so a repeated mask whose file is bad
                   // is reported for the file.
                   trcx::limit_line_file line = trcx::read_limit_line(trcx::path_from_name(name));
                   if (!line.problem.empty())
                       throw CLI::ValidationError("--mask " + trcx::shown_name(name) + ": " +
                                                  line.problem);
                   trcx::limit_line read{name, std::move(line.points)};
                   // One line is allowed for every carrier and one for each carrier named. Earlier
                   // arguments are already stored at this point, so two plain FILEs in one command
                   // line are caught at the second.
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

CLI::Option* declare_bridge_gaps(CLI::App& app, bool& bridge)
{
    return app.add_flag(
        "--bridge-gaps", bridge,
        "integrate across a gap in the curve (a stretch no segment measured) as the "
        "power law between the points either side, and say so; without it a band that "
        "crosses a gap is refused");
}

void declare_figures(CLI::App& app, figure_options& opt, const char* band_help,
                     const char* spot_help)
{
    // Values are appended to what opt.bands already holds, in the order given; the first bad one
    // throws and the rest are not read.
    app.add_option_function<std::vector<std::string>>(
           "--band",
           [&opt](const std::vector<std::string>& bands) {
               for (const std::string& band : bands)
                   opt.bands.push_back(band_argument(band));
           },
           band_help)
        ->type_name("FROM:TO");
    app.add_option_function<std::vector<std::string>>(
           "--spot",
           [&opt](const std::vector<std::string>& spots) {
               for (const std::string& spot : spots)
                   opt.spots.push_back(frequency_argument(spot));
           },
           spot_help)
        ->type_name("HZ");
    declare_bridge_gaps(app, opt.bridge_gaps);
    declare_mask(app, opt.masks, figures_mask_help);
}

// Stands in for a subcommand this build cannot run: it accepts the command line, then prints why
// and fails with status 1. The text is kept as a pointer, so it must outlive the returned
// function, as a string literal does.
declared_run declare_unavailable(CLI::App& app, const char* why)
{
    // Shared with the returned function because the options declared on app write into it during
    // parsing, after this function has returned.
    auto common = std::make_shared<common_options>();
    declare_common(app, *common);
    app.description(std::string("(") + why + ")");
    // Options the real subcommand would have are not declared here; letting them through means the
    // user reads why it is unavailable, not a complaint about an unknown option. INPUT is still
    // required.
    app.allow_extras();
    return [common, why] {
        std::fprintf(stderr, "resdump: %s\n", why);
        return 1;
    };
}

} // namespace resdump
