// resdump envelope: a population view of an archive. Every file's noise curve is read on one
// log-frequency grid, and per group of files (by carrier, folder or what a regular expression
// finds in the title) each grid offset gives the number of files measured there and percentiles
// of their levels; --outliers names the files that lie far above their group's highest
// percentile. Two files of the same bytes are one unit. For people, as JSON or as CSV.

#include "commands.hpp"
#include "console.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/population.hpp"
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
    trcx::grouping by = *trcx::grouping_named("carrier").chosen;
    std::string by_text = "carrier";
    std::vector<double> percentiles{5, 50, 95};
    int per_decade = trcx::default_per_decade;
    std::optional<double> outlier_db;
    envelope_format format = envelope_format::text;
    int indent = -1; // json: spaces per level, or compact
};

// A level, or empty where no file was measured.
std::string csv_number(double v)
{
    return std::isnan(v) ? std::string() : shortest(v);
}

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

std::string padded(const std::string& text, std::size_t width, bool right)
{
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

// What one file gives the envelope.
struct answer {
    std::string failure;
    std::optional<trcx::population_unit> unit; // none: the grouping left it out
    std::size_t digest = 0;
    std::uint64_t size = 0;
};

struct gathered {
    std::vector<std::size_t> file; // each unit's input
    std::vector<trcx::population_unit> units;
    std::vector<std::size_t> digests;
    std::vector<std::uint64_t> sizes;
};

std::string text_of(const trcx::population_envelope& e, const envelope_options& opt,
                    const std::vector<std::string>& names)
{
    std::string t;
    for (const trcx::envelope_group& g : e.groups) {
        t += "group " + g.name + ": carrier " +
             (std::isnan(g.carrier) ? std::string("mixed") : readable_frequency(g.carrier)) + ", " +
             files_count(g.files) + "\n";
        t += "  " + padded("offset", 12, false) + padded("files", 6, true);
        for (const double p : opt.percentiles)
            t += padded(trcx::percentile_column(p), 10, true);
        t += "\n";
        for (std::size_t i = 0; i < g.offset_hz.size(); ++i) {
            t += "  " + padded(readable_frequency(g.offset_hz[i]), 12, false) +
                 padded(std::to_string(g.count[i]), 6, true);
            for (const std::vector<double>& levels : g.levels)
                t += padded(level_text(levels[i]), 10, true);
            t += "\n";
        }
    }
    if (!opt.outlier_db) return t;
    const std::string top =
        trcx::percentile_column(*std::max_element(opt.percentiles.begin(), opt.percentiles.end()));
    t += "outliers, more than " + shortest(*opt.outlier_db) + " dB above " + top + ": " +
         (e.outliers.empty() ? "none" : std::to_string(e.outliers.size())) + "\n";
    for (const trcx::envelope_outlier& o : e.outliers)
        t += "  " + names[o.unit] + " (group " + e.groups[o.group].name +
             "): " + with_decimals(o.excess_db, 2) + " dB above " + top + " at " +
             readable_frequency(o.offset_hz) + "\n";
    return t;
}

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
        for (std::size_t p = 0; p < opt.percentiles.size(); ++p) {
            w.key(trcx::percentile_column(opt.percentiles[p])).begin_array();
            for (const double v : g.levels[p])
                json_number_or_null(w, v);
            w.end_array();
        }
        w.end_object();
    }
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

std::string csv_of(const trcx::population_envelope& e, const envelope_options& opt)
{
    std::string out = "group,carrier_hz,offset_hz,files";
    for (const double p : opt.percentiles)
        out += "," + trcx::percentile_column(p);
    out += "\n";
    for (const trcx::envelope_group& g : e.groups) {
        const std::string front = csv_field(g.name) + "," + csv_number(g.carrier) + ",";
        for (std::size_t i = 0; i < g.offset_hz.size(); ++i) {
            out += front + shortest(g.offset_hz[i]) + "," + std::to_string(g.count[i]);
            for (const std::vector<double>& levels : g.levels)
                out += "," + csv_number(levels[i]);
            out += "\n";
        }
    }
    return out;
}

// Whether two inputs hold the same bytes, read again: the digests taken of what was read first
// must hold too, so that a file changed since is no copy.
bool same_bytes(const input_file& a, const input_file& b, std::size_t digest)
{
    const trcx::read_result ra = trcx::read_result_file(a.path);
    const trcx::read_result rb = trcx::read_result_file(b.path);
    return ra.error == 0 && rb.error == 0 && ra.size == rb.size && ra.bytes == rb.bytes &&
           trcx::bytes_digest(ra.bytes) == digest;
}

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
        if (std::string why; !prepare_one(files, dest.path, why)) {
            if (!why.empty()) std::fprintf(stderr, "resdump: %s\n", why.c_str());
            return 1;
        }
    }
    progress_bar bar = bar_for(opt.common, files.size());
    auto work = [&](std::size_t i) {
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        answer a;
        a.failure = translation_obstacle(r);
        if (!a.failure.empty()) return a;
        a.unit = trcx::unit_of(*r.file.record, r.file.plan, opt.by,
                               trcx::name_of(files[i].path.parent_path()), opt.per_decade);
        a.digest = trcx::bytes_digest(r.bytes);
        a.size = r.size;
        return a;
    };
    gathered g;
    std::size_t failed = 0, unmatched = 0;
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, answer& a) {
            if (!a.failure.empty()) {
                bar.message(shown(files[i].path) + ": " + a.failure);
                ++failed;
                status = 1;
                return;
            }
            if (!a.unit) {
                bar.message(shown(files[i].path) + ": the title holds nothing " + opt.by_text +
                            " finds; left out");
                ++unmatched;
                return;
            }
            g.file.push_back(i);
            g.units.push_back(std::move(*a.unit));
            g.digests.push_back(a.digest);
            g.sizes.push_back(a.size);
        });
    if (done < files.size()) return status;

    const std::vector<std::size_t> first =
        trcx::first_copies(g.digests, [&](std::size_t a, std::size_t b) {
            return g.sizes[a] == g.sizes[b] &&
                   same_bytes(files[g.file[a]], files[g.file[b]], g.digests[a]);
        });
    std::vector<trcx::population_unit> units;
    std::vector<std::string> names; // each unit's file, as the output names it
    std::vector<std::size_t> input; // each unit's input
    std::size_t copies = 0;
    for (std::size_t u = 0; u < g.units.size(); ++u) {
        if (first[u] != u) {
            ++copies;
            continue;
        }
        units.push_back(std::move(g.units[u]));
        const input_file& f = files[g.file[u]];
        input.push_back(g.file[u]);
        names.push_back(opt.format == envelope_format::text ? shown(f.path)
                                                            : trcx::name_of(f.path));
    }

    trcx::envelope_request request;
    request.by = opt.by.kind;
    request.per_decade = opt.per_decade;
    request.percentiles = opt.percentiles;
    request.outlier_db = opt.outlier_db;
    const trcx::population_envelope e = trcx::envelope_of(units, request);

    std::string text;
    if (opt.format == envelope_format::json)
        text = json_of(e, opt, names);
    else if (opt.format == envelope_format::csv)
        text = csv_of(e, opt);
    else
        text = text_of(e, opt, names);
    if (opt.format == envelope_format::csv)
        for (const trcx::envelope_outlier& o : e.outliers)
            bar.message("resdump: outlier " + shown(files[input[o.unit]].path) + " (group " +
                        e.groups[o.group].name + "): " + with_decimals(o.excess_db, 2) +
                        " dB above at " + readable_frequency(o.offset_hz));
    if (!e.outliers.empty()) status = 1;

    bar.erase();
    shared_output out(dest, opt.overwrite);
    out.write(text);
    const written_file w = out.finish();
    if (!w.error.empty()) {
        bar.message("resdump: " + w.error);
        status = 1;
    }
    if (opt.common.quiet) return status;
    std::string summary = files_count(done) + ": " + std::to_string(units.size()) +
                          (units.size() == 1 ? " unit in " : " units in ") +
                          std::to_string(e.groups.size()) +
                          (e.groups.size() == 1 ? " group, " : " groups, ") +
                          std::to_string(copies) + (copies == 1 ? " copy" : " copies") +
                          " of another counted once, " + std::to_string(failed) + " failed";
    if (opt.by.kind == trcx::grouping_kind::title)
        summary += ", " + std::to_string(unmatched) + " unmatched";
    if (opt.outlier_db)
        summary += ", " + std::to_string(e.outliers.size()) +
                   (e.outliers.size() == 1 ? " outlier" : " outliers");
    summary += skipped_part(in) + "\n";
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
    auto opt = std::make_shared<envelope_options>();
    declare_common(app, opt->common);
    app.add_option_function<std::string>(
           "--by",
           [opt](const std::string& text) {
               trcx::grouping_choice c = trcx::grouping_named(text);
               if (!c.chosen) throw CLI::ValidationError("--by", c.refusal);
               opt->by = std::move(*c.chosen);
               opt->by_text = text;
           },
           "how files are grouped: carrier (the same carrier frequency), folder (the folder "
           "each was found in) or title=REGEX (what the regular expression finds in the title, "
           "its first capture group where it has one; a file whose title it finds nothing in is "
           "named and left out); default carrier")
        ->type_name("carrier|folder|title=REGEX");
    app.add_option_function<std::vector<double>>(
           "--percentiles",
           [opt](const std::vector<double>& given) {
               for (std::size_t i = 0; i < given.size(); ++i) {
                   if (!(given[i] >= 0 && given[i] <= 100))
                       throw CLI::ValidationError("--percentiles",
                                                  "each percentile lies from 0 to 100, not " +
                                                      shortest(given[i]));
                   for (std::size_t j = 0; j < i; ++j)
                       if (given[j] == given[i])
                           throw CLI::ValidationError("--percentiles",
                                                      shortest(given[i]) + " is given twice");
               }
               opt->percentiles = given;
           },
           "the percentiles of the levels at each offset, linear between the order statistics "
           "as numpy's default (default 5,50,95)")
        ->delimiter(',')
        ->type_name("P,P,...");
    app.add_option("--per-decade", opt->per_decade,
                   "grid offsets per decade, at 10^(k/N) Hz (default 10)")
        ->check(CLI::Range(1, 1000))
        ->type_name("N");
    app.add_option_function<double>(
           "--outliers",
           [opt](double db) {
               if (!(db >= 0) || !std::isfinite(db))
                   throw CLI::ValidationError("--outliers",
                                              "the excess is a number of dB, 0 or more");
               opt->outlier_db = db;
           },
           "name each file that lies more than DB dB above its group's highest percentile where "
           "3 or more of its files were measured, with where and by how much; the run then "
           "fails")
        ->type_name("DB");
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
    declare_indent(app, opt->indent, "with --json: spaces per level, for people")->needs(json);
    return [opt] { return run_envelope(*opt); };
}

} // namespace resdump
