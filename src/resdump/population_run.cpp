/*
 * Turns input files into the units of a population and declares the options that shape it.
 * gather_population gives for_each_input two lambdas: one reads a file and makes its unit without
 * touching the shared result, the other takes each answer, names failures, drops copies and
 * appends to the run. population_copies keeps a digest and an input number for each unit met.
 * Equal digests are settled by comparing bytes, for which the earlier file is read again, so the
 * bytes of all files need not stay in memory.
 */
#include "population_run.hpp"

#include "console.hpp"
#include "record_text.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace resdump {

namespace {

// What one file gives the population: with its bytes as they were read, which stay only until
// it is delivered.
struct answer {
    std::string failure;
    bool foreign = false;                      // not loaded: another kind of file
    std::optional<trcx::population_unit> unit; // none: the grouping left it out
    std::uint64_t size = 0;
    std::vector<unsigned char> bytes;
};

} // namespace

// The bytes of earlier files that later ones have been held against, each read again once when
// first asked for: only files with a copy, or a digest shared by chance, are.
struct population_copies::earlier_bytes {
    // File `input`'s bytes read again, or null when they are no longer what gave `digest`
    // (the file changed or went since), so that no copy is found of it.
    const std::vector<unsigned char>* of(std::size_t input, const input_file& file,
                                         std::size_t digest)
    {
        // An entry is added only the first time, so a reading that failed is remembered like a
        // good one and not tried again.
        auto [it, added] = read.try_emplace(input);
        if (added) {
            const trcx::read_result r = trcx::read_result_file(file.path);
            it->second.valid = r.error == 0 && trcx::bytes_digest(r.bytes) == digest;
            it->second.bytes = r.bytes;
            it->second.size = r.size;
        }
        // The pointer stays good while more files are added, since std::map does not move its
        // elements.
        return it->second.valid ? &it->second.bytes : nullptr;
    }

    struct read_again {
        std::vector<unsigned char> bytes;
        // Compared beside the bytes: two files whose bytes read are equal but whose sizes differ
        // are not copies.
        std::uint64_t size = 0;
        bool valid = false;
    };
    std::map<std::size_t, read_again> read;
};

population_copies::population_copies() : earlier_(std::make_unique<earlier_bytes>()) {}
population_copies::~population_copies() = default;

bool population_copies::copy(const std::vector<input_file>& files, std::size_t input,
                             const std::vector<unsigned char>& bytes, std::uint64_t size)
{
    const std::size_t digest = trcx::bytes_digest(bytes);
    // A copy is held against the earlier file's bytes read again, this one's as read.
    const auto same = [&](std::size_t unit) {
        // `unit` counts units met, not inputs: when input 1 is a copy of input 0, input 2 becomes
        // unit 1, and inputs_[1] is 2.
        const std::size_t j = inputs_[unit];
        const std::vector<unsigned char>* earlier = earlier_->of(j, files[j], digests_[unit]);
        // The null test comes first. Calling `of` has also made the entry that at(j) looks up.
        return earlier != nullptr && earlier_->read.at(j).size == size && *earlier == bytes;
    };
    // The number of units met so far is the number this file takes if it is new. Both vectors grow
    // together and only then, so inputs_[n] and digests_[n] belong to the same unit.
    if (finder_.copy_of(inputs_.size(), digest, same)) return true;
    inputs_.push_back(input);
    digests_.push_back(digest);
    return false;
}

trcx::envelope_request population_options::request() const
{
    trcx::envelope_request r;
    r.by = by.kind;
    r.per_decade = per_decade;
    r.percentiles = percentiles;
    r.outlier_db = outlier_db;
    return r;
}

// The callbacks hold `opt` by reference and write to it during parsing, so it must live until the
// command line has been parsed. Each checks its value before storing it; an option not given
// leaves its default.
CLI::Option* declare_population(CLI::App& app, population_options& opt, bool outliers_fail)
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
                   // Written as a negation so that NaN, for which both comparisons are false, is
                   // refused too.
                   if (!(given[i] >= 0 && given[i] <= 100))
                       throw CLI::ValidationError("--percentiles",
                                                  "each percentile lies from 0 to 100, not " +
                                                      shortest(given[i]));
                   // Each is compared with those before it: 5,50,5 is refused at its third value.
                   // The order given is kept.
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
               // The negation refuses NaN along with negative numbers, and isfinite refuses
               // infinity, which would pass the first test.
               if (!(db >= 0) || !std::isfinite(db))
                   throw CLI::ValidationError("--outliers",
                                              "the excess is a number of dB, 0 or more");
               opt.outlier_db = db;
           },
           std::string("name each file that lies more than DB dB above its group's highest "
                       "percentile where 3 or more of its files were measured, with where and by "
                       "how much") +
               (outliers_fail ? "; the run then fails" : "; it does not fail the run"))
        ->type_name("DB");
    return by;
}

population_run gather_population(const std::vector<input_file>& files, const common_options& opt,
                                 progress_bar& bar, const trcx::grouping& by,
                                 const std::string& by_text, int per_decade)
{
    auto work = [&](std::size_t i) {
        trcx::read_result r = trcx::read_result_file(files[i].path);
        answer a;
        a.failure = translation_obstacle(r);
        a.foreign = is_foreign(r);
        // A file with an obstacle goes back before its record is dereferenced, with neither unit
        // nor bytes.
        if (!a.failure.empty()) return a;
        a.unit = trcx::unit_of(*r.file.record, r.file.plan, by,
                               trcx::name_of(files[i].path.parent_path()), per_decade);
        a.size = r.size;
        a.bytes = std::move(r.bytes);
        return a;
    };
    population_run run;
    population_copies copies;
    const std::size_t done = for_each_input(files, opt, bar, work, [&](std::size_t i, answer& a) {
        // Tested before the missing unit: a failed file has no unit either, and would otherwise be
        // counted as unmatched.
        if (!a.failure.empty()) {
            bar.message(shown(files[i].path) + ": " + a.failure);
            ++run.failed;
            run.foreign += a.foreign;
            return;
        }
        if (!a.unit) {
            bar.message(shown(files[i].path) + ": the title holds nothing " +
                        trcx::shown_name(by_text) + " finds; left out");
            ++run.unmatched;
            return;
        }
        // Asked only for files that have a unit, so one that failed or was left out never makes a
        // later file a copy.
        if (copies.copy(files, i, a.bytes, a.size)) {
            ++run.copies;
            return;
        }
        // Pushed as a pair: units[n] was made from files[input[n]].
        run.input.push_back(i);
        run.units.push_back(std::move(*a.unit));
    });
    run.finished = done == files.size();
    return run;
}

} // namespace resdump
