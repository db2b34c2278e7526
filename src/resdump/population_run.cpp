#include "population_run.hpp"

#include "console.hpp"
#include "record_text.hpp"
#include "trcx/file_name.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace resdump {

namespace {

// What one file gives the population.
struct answer {
    std::string failure;
    std::optional<trcx::population_unit> unit; // none: the grouping left it out
    std::size_t digest = 0;
    std::uint64_t size = 0;
};

// Whether two inputs hold the same bytes, read again: the digest taken of what was read first
// must hold too, so that a file changed since is no copy.
bool same_bytes(const input_file& a, const input_file& b, std::size_t digest)
{
    const trcx::read_result ra = trcx::read_result_file(a.path);
    const trcx::read_result rb = trcx::read_result_file(b.path);
    return ra.error == 0 && rb.error == 0 && ra.size == rb.size && ra.bytes == rb.bytes &&
           trcx::bytes_digest(ra.bytes) == digest;
}

} // namespace

trcx::envelope_request population_options::request() const
{
    trcx::envelope_request r;
    r.by = by.kind;
    r.per_decade = per_decade;
    r.percentiles = percentiles;
    r.outlier_db = outlier_db;
    return r;
}

CLI::Option* declare_population(CLI::App& app, population_options& opt)
{
    CLI::Option* by =
        app.add_option_function<std::string>(
               "--by",
               [&opt](const std::string& text) {
                   trcx::grouping_choice c = trcx::grouping_named(text);
                   if (!c.chosen) throw CLI::ValidationError("--by", c.refusal);
                   opt.by = std::move(*c.chosen);
                   opt.by_text = text;
               },
               "how files are grouped: carrier (the same carrier frequency), folder (the folder "
               "each was found in) or title=REGEX (what the regular expression finds in the title, "
               "its first capture group where it has one; a file whose title it finds nothing in "
               "is named and left out); default carrier")
            ->type_name("carrier|folder|title=REGEX");
    app.add_option_function<std::vector<double>>(
           "--percentiles",
           [&opt](const std::vector<double>& given) {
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
               opt.percentiles = given;
           },
           "the percentiles of the levels at each offset, linear between the order statistics "
           "as numpy's default (default 5,50,95)")
        ->delimiter(',')
        ->type_name("P,P,...");
    app.add_option("--per-decade", opt.per_decade,
                   "grid offsets per decade, at 10^(k/N) Hz (default 10)")
        ->check(CLI::Range(1, 1000))
        ->type_name("N");
    app.add_option_function<double>(
           "--outliers",
           [&opt](double db) {
               if (!(db >= 0) || !std::isfinite(db))
                   throw CLI::ValidationError("--outliers",
                                              "the excess is a number of dB, 0 or more");
               opt.outlier_db = db;
           },
           "name each file that lies more than DB dB above its group's highest percentile where "
           "3 or more of its files were measured, with where and by how much; the run then "
           "fails")
        ->type_name("DB");
    return by;
}

population_run gather_population(const std::vector<input_file>& files, const common_options& opt,
                                 progress_bar& bar, const trcx::grouping& by,
                                 const std::string& by_text, int per_decade)
{
    auto work = [&](std::size_t i) {
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        answer a;
        a.failure = translation_obstacle(r);
        if (!a.failure.empty()) return a;
        a.unit = trcx::unit_of(*r.file.record, r.file.plan, by,
                               trcx::name_of(files[i].path.parent_path()), per_decade);
        a.digest = trcx::bytes_digest(r.bytes);
        a.size = r.size;
        return a;
    };
    population_run run;
    std::vector<trcx::population_unit> units;
    std::vector<std::size_t> input, digests;
    std::vector<std::uint64_t> sizes;
    const std::size_t done = for_each_input(files, opt, bar, work, [&](std::size_t i, answer& a) {
        if (!a.failure.empty()) {
            bar.message(shown(files[i].path) + ": " + a.failure);
            ++run.failed;
            return;
        }
        if (!a.unit) {
            bar.message(shown(files[i].path) + ": the title holds nothing " + by_text +
                        " finds; left out");
            ++run.unmatched;
            return;
        }
        input.push_back(i);
        units.push_back(std::move(*a.unit));
        digests.push_back(a.digest);
        sizes.push_back(a.size);
    });
    run.finished = done == files.size();
    if (!run.finished) return run;
    const std::vector<std::size_t> first =
        trcx::first_copies(digests, [&](std::size_t a, std::size_t b) {
            return sizes[a] == sizes[b] && same_bytes(files[input[a]], files[input[b]], digests[a]);
        });
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (first[u] != u) {
            ++run.copies;
            continue;
        }
        run.units.push_back(std::move(units[u]));
        run.input.push_back(input[u]);
    }
    return run;
}

} // namespace resdump
