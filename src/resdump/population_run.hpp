// What resdump envelope and plot --envelope share: their options of the population, and every
// input read on the run's threads and made a unit of it (its group and its curve on the grid),
// the files that failed named, copies of a file counted once.
#pragma once

#include "options.hpp"
#include "progress.hpp"
#include "run.hpp"
#include "trcx/population.hpp"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace resdump {

// --by, --percentiles, --per-decade, --outliers.
struct population_options {
    trcx::grouping by = *trcx::grouping_named("carrier").chosen;
    std::string by_text = "carrier";
    std::vector<double> percentiles{5, 50, 95};
    int per_decade = trcx::default_per_decade;
    std::optional<double> outlier_db;

    trcx::envelope_request request() const;
};

// Declares them, saying whether an outlier fails the run; returns --by.
CLI::Option* declare_population(CLI::App& app, population_options& opt, bool outliers_fail);

struct population_run {
    std::vector<trcx::population_unit> units; // in the inputs' order, copies left out
    std::vector<std::size_t> input;           // each unit's input
    std::size_t failed = 0;    // could not be loaded, or the translation refuses them
    std::size_t foreign = 0;   // of those, files of another kind
    std::size_t unmatched = 0; // the grouping left them out
    std::size_t copies = 0;    // the same bytes as a file before them
    bool finished = false;     // every input was read: no stop was asked
};

// The units of a population already met, so that a copy of one counts once: held against its
// bytes in full, on every build, whether it takes digests of files or not.
class population_copies {
  public:
    population_copies();
    ~population_copies();
    population_copies(const population_copies&) = delete;
    population_copies& operator=(const population_copies&) = delete;

    // Whether input `input` of `files` (its bytes as read, of `size` bytes in its file) is a
    // copy of a unit met before; when not, it is met now, as the next unit.
    bool copy(const std::vector<input_file>& files, std::size_t input,
              const std::vector<unsigned char>& bytes, std::uint64_t size);

  private:
    struct earlier_bytes;
    trcx::copy_finder finder_;
    std::unique_ptr<earlier_bytes> earlier_;
    std::vector<std::size_t> inputs_, digests_; // of each unit met
};

// Reads `files` as every subcommand reads its inputs, naming on the bar each that fails and
// each the grouping (named `by_text`) leaves out.
population_run gather_population(const std::vector<input_file>& files, const common_options& opt,
                                 progress_bar& bar, const trcx::grouping& by,
                                 const std::string& by_text, int per_decade);

} // namespace resdump
