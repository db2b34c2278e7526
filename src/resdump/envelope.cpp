// resdump envelope: a population view of an archive. Every file's noise curve is read on one
// log-frequency grid, and per group of files (by carrier, folder or what a regular expression
// finds in the title) each grid offset gives the number of files measured there and percentiles
// of their levels; --outliers names the files that lie far above their group's highest
// percentile. Two files of the same bytes are one unit. For people, as JSON or as CSV.

#include "commands.hpp"
#include "console.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "population_run.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/population.hpp"
#include "trcx/text.hpp"
#include "writing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace resdump {

namespace {

enum class envelope_format { text, csv, json };

struct envelope_options {
    common_options common;
    std::string output; // empty or -: standard output
    bool overwrite = false;
    population_options population;
    envelope_format format = envelope_format::text;
    int indent = -1; // json: spaces per level, or compact
};

// A level, or empty where no file was measured.
std::string csv_number(double v)
{
    // A group's carrier goes through here too, so NaN in either place leaves an empty field and
    // the row keeps its number of columns.
    return std::isnan(v) ? std::string() : shortest(v);
}

// JSON has no NaN. A null holds the place instead, so a level array stays as long as the offset_hz
// array it is read against.
void json_number_or_null(json_writer& w, double v)
{
    if (std::isnan(v))
        w.raw("null");
    else
        w.value(v);
}

std::string level_text(double v)
{
    return std::isnan(v) ? std::string("-") : with_decimals(v, 2);
}

// Pads and never cuts: text as wide as the column or wider comes back whole. The early return also
// keeps width - text.size(), which is unsigned, from wrapping round to a huge count. Five
// characters in a width of 10 on the right get five spaces in front.
std::string padded(const std::string& text, std::size_t width, bool right)
{
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

// Builds one table per group, a row for each offset, then the list of outliers. names is indexed
// by unit, not by input file, so it must be in the order of the units the envelope was made from.
std::string text_of(const trcx::population_envelope& e, const envelope_options& opt,
                    const std::vector<std::string>& names)
{
    std::string t;
    for (const trcx::envelope_group& g : e.groups) {
        t += "group " + trcx::shown_name(g.name) + ": carrier " +
             (std::isnan(g.carrier) ? std::string("mixed") : readable_frequency(g.carrier)) + ", " +
             files_count(g.files) + "\n";
        t += "  " + padded("offset", 12, false) + padded("files", 6, true);
        for (const double p : opt.population.percentiles)
            t += padded(trcx::percentile_column(p), 10, true);
        t += "\n";
        for (std::size_t i = 0; i < g.offset_hz.size(); ++i) {
            t += "  " + padded(readable_frequency(g.offset_hz[i]), 12, false) +
                 padded(std::to_string(g.count[i]), 6, true);
            // levels is indexed by percentile first and offset second, in the order of
            // opt.population.percentiles, which is what puts each value under its heading.
            for (const std::vector<double>& levels : g.levels)
                t += padded(level_text(levels[i]), 10, true);
            t += "\n";
        }
    }
    // Without an outlier limit the text ends with the tables. With one, the heading is written
    // even when nothing exceeds it, and says "none".
    if (!opt.population.outlier_db) return t;
    // The percentiles are not taken to be sorted: for 90, 10, 50 the name is that of 90, not of
    // the last. Reading through the iterator needs at least one percentile.
    const std::string top = trcx::percentile_column(
        *std::max_element(opt.population.percentiles.begin(), opt.population.percentiles.end()));
    t += "outliers, more than " + shortest(*opt.population.outlier_db) + " dB above " + top + ": " +
         (e.outliers.empty() ? "none" : std::to_string(e.outliers.size())) + "\n";
    for (const trcx::envelope_outlier& o : e.outliers)
        t += "  " + names[o.unit] + " (group " + trcx::shown_name(e.groups[o.group].name) +
             "): " + with_decimals(o.excess_db, 2) + " dB above " + top + " at " +
             readable_frequency(o.offset_hz) + "\n";
    return t;
}

// The arrays of a group run in parallel: entry i of count and of each percentile belongs to entry
// i of offset_hz. Group names go in as they are, without the shown_name the text form uses.
std::string json_of(const trcx::population_envelope& e, const envelope_options& opt,
                    const std::vector<std::string>& names)
{
    std::string out;
    json_writer w(out, opt.indent);
    w.begin_object().key("groups").begin_array();
    for (const trcx::envelope_group& g : e.groups) {
        w.begin_object().member("group", g.name).key("carrier_hz");
        json_number_or_null(w, g.carrier);
        w.member("files", static_cast<long long>(g.files)).key("offset_hz").begin_array();
        for (const double f : g.offset_hz)
            w.value(f);
        w.end_array().key("count").begin_array();
        for (const int n : g.count)
            w.value(n);
        w.end_array();
        // Each percentile is a member of the group under its column name, so its index must pick
        // the same entry in percentiles and in g.levels.
        for (std::size_t p = 0; p < opt.population.percentiles.size(); ++p) {
            w.key(trcx::percentile_column(opt.population.percentiles[p])).begin_array();
            for (const double v : g.levels[p])
                json_number_or_null(w, v);
            w.end_array();
        }
        w.end_object();
    }
    // Written even when it stays empty, so a reader finds the same members in every result.
    w.end_array().key("outliers").begin_array();
    for (const trcx::envelope_outlier& o : e.outliers)
        w.begin_object()
            .file_member(names[o.unit])
            .member("group", e.groups[o.group].name)
            .member("offset_hz", o.offset_hz)
            .member("excess_db", o.excess_db)
            .end_object();
    w.end_array().end_object();
    out.push_back('\n');
    return out;
}

// Holds the groups only. Outliers have no column here, and run_envelope reports them as messages
// instead.
std::string csv_of(const trcx::population_envelope& e, const envelope_options& opt)
{
    std::string out = "group,carrier_hz,offset_hz,files";
    for (const double p : opt.population.percentiles)
        out += "," + trcx::percentile_column(p);
    out += "\n";
    for (const trcx::envelope_group& g : e.groups) {
        // The same for all rows of the group, so it is made once. A mixed carrier leaves its field
        // empty.
        const std::string front = csv_field(g.name) + "," + csv_number(g.carrier) + ",";
        for (std::size_t i = 0; i < g.offset_hz.size(); ++i) {
            // The files column is the count measured at this offset, which can differ from the
            // group's total in g.files.
            out += front + shortest(g.offset_hz[i]) + "," + std::to_string(g.count[i]);
            for (const std::vector<double>& levels : g.levels)
                out += "," + csv_number(levels[i]);
            out += "\n";
        }
    }
    return out;
}

// Checks the destination before any input is read, gathers the units, makes the whole text in
// memory and only then opens the output. Returns 2 for a folder as destination and 1 when a file
// or the writing failed or an outlier was found; find_inputs may also set the status.
int run_envelope(const envelope_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    const destination dest = destination_for(opt.output);
    if (dest.kind == destination_kind::folder) {
        std::fprintf(stderr,
                     "resdump envelope: %s is a folder; -o names the one file the envelope "
                     "goes to\n",
                     shown(dest.path).c_str());
        return 2;
    }
    if (dest.kind == destination_kind::file) {
        // An empty reason still ends the run with 1, only without a message from here.
        if (std::string why; !prepare_one(files, dest.path, why)) {
            if (!why.empty()) std::fprintf(stderr, "resdump: %s\n", why.c_str());
            return 1;
        }
    }
    progress_bar bar = bar_for(opt.common, files.size());
    population_run run = gather_population(files, opt.common, bar, opt.population.by,
                                           opt.population.by_text, opt.population.per_decade);
    if (run.failed > 0) status = 1;
    // Nothing has been opened for writing yet, so a run stopped part way writes no envelope. The
    // status already counts the files that failed.
    if (!run.finished) return status;
    std::vector<std::string> names; // each unit's file, as the output names it
    // run.input gives the index in files each unit came from. If file 1 is a copy and the units
    // come from files 0 and 2, names has two entries and names[1] is file 2.
    for (const std::size_t i : run.input)
        names.push_back(opt.format == envelope_format::text ? shown(files[i].path)
                                                            : trcx::name_of(files[i].path));
    const std::vector<trcx::population_unit>& units = run.units;

    const trcx::population_envelope e = trcx::envelope_of(units, opt.population.request());

    std::string text;
    if (opt.format == envelope_format::json)
        text = json_of(e, opt, names);
    else if (opt.format == envelope_format::csv)
        text = csv_of(e, opt);
    else
        text = text_of(e, opt, names);
    const std::string top = trcx::percentile_column(
        *std::max_element(opt.population.percentiles.begin(), opt.population.percentiles.end()));
    if (opt.format == envelope_format::csv)
        for (const trcx::envelope_outlier& o : e.outliers)
            bar.message("resdump: outlier " + shown(files[run.input[o.unit]].path) + " (group " +
                        trcx::shown_name(e.groups[o.group].name) +
                        "): " + with_decimals(o.excess_db, 2) + " dB above " + top + " at " +
                        readable_frequency(o.offset_hz));
    // The envelope is still written; the exit status alone tells a caller that something stood
    // out.
    if (!e.outliers.empty()) status = 1;

    bar.erase();
    shared_output out(dest, opt.overwrite);
    out.write(text);
    const written_file w = out.finish();
    if (!w.error.empty()) {
        bar.message("resdump: " + w.error);
        status = 1;
    }
    // Quiet drops just the summary, as the status is settled by now.
    if (opt.common.quiet) return status;
    const std::size_t copies = run.copies;
    // The inputs found come first, then the distinct units. Three files of which two have the same
    // bytes, in one group, give "2 units in 1 group, 1 copy of another counted once, 0 failed".
    std::string summary = files_count(files.size()) + ": " + std::to_string(units.size()) +
                          (units.size() == 1 ? " unit in " : " units in ") +
                          std::to_string(e.groups.size()) +
                          (e.groups.size() == 1 ? " group, " : " groups, ") +
                          std::to_string(copies) + (copies == 1 ? " copy" : " copies") +
                          " of another counted once, " + std::to_string(run.failed) + " failed";
    if (opt.population.by.kind == trcx::grouping_kind::title)
        summary += ", " + std::to_string(run.unmatched) + " unmatched";
    if (opt.population.outlier_db)
        summary += ", " + std::to_string(e.outliers.size()) +
                   (e.outliers.size() == 1 ? " outlier" : " outliers");
    summary += skipped_part(in) + not_result_part(run.foreign) + "\n";
    // When CSV or JSON itself goes to standard output, the summary goes to standard error, so that
    // what is piped on stays parseable.
    if (out.to_file())
        say(shown(dest.path) + " " + outcome_word(w.outcome) + ": " + summary);
    else if (opt.format == envelope_format::text)
        say(summary);
    else
        std::fputs(summary.c_str(), stderr);
    return status;
}

} // namespace

declared_run declare_envelope(CLI::App& app)
{
    // Shared by the flag callbacks and the returned function: parsing fills it after this function
    // has returned, so it cannot be a local object.
    auto opt = std::make_shared<envelope_options>();
    declare_common(app, opt->common);
    declare_population(app, opt->population, true);
    app.add_option("-o,--output", opt->output,
                   "the file the envelope goes to, written whole or not at all; - or none: "
                   "standard output")
        ->type_name("OUT");
    declare_overwrite(app, opt->overwrite);
    CLI::Option* csv = app.add_flag_callback(
        "--csv", [opt] { opt->format = envelope_format::csv; },
        "one CSV row per group and offset: group,carrier_hz,offset_hz,files (measured there), "
        "then the percentiles; outliers are named on standard error");
    CLI::Option* json = app.add_flag_callback(
                               "--json", [opt] { opt->format = envelope_format::json; },
                               "JSON: the groups, each with its offsets, counts and "
                               "percentiles, and the outliers")
                            ->excludes(csv);
    // Given without --json, the option is refused when the command line is parsed.
    declare_indent(app, opt->indent, "with --json: spaces per level, for people")->needs(json);
    return [opt] { return run_envelope(*opt); };
}

} // namespace resdump
