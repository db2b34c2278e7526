// A population view of many files of the same kind of unit: each file's noise curve read at the
// offsets of one log-frequency grid, 10^(k/N) Hz for whole k (N points a decade, so that every
// decade itself is on it and any two runs share their points), and per group of files and grid
// offset the number of files measured there and the percentiles of their levels; and the files
// that lie far above their group's highest percentile.
//
// A file's level at a grid offset is spot_noise's: the power law between its neighbouring
// points. A file measured nothing at an offset inside a gap of its curve (as the gap rule of
// noise_figures.hpp has it) or beyond its first or last point, and counts nowhere there.
//
// Percentiles interpolate linearly between the order statistics, as numpy's default ('linear')
// does: of n levels sorted ascending, x[0] .. x[n-1], the p-th percentile is at h = (n - 1) p /
// 100, x[floor h] + (h - floor h) (x[floor h + 1] - x[floor h]).
#pragma once

#include "trcx/noise_figures.hpp"
#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trcx {

inline constexpr int default_per_decade = 10;

// An outlier is judged only at offsets where this many files of its group or more were measured:
// with fewer, the highest percentile is little more than the file itself.
inline constexpr int least_files_for_outliers = 3;

// 10^(k / per_decade) Hz, the same double on every system: 10^j exactly where k is j per_decade.
double grid_offset(int k, int per_decade);

// A file's levels at the grid offsets from grid_offset(first) up, NaN where it measured nothing;
// none for a curve without figures.
struct grid_levels {
    int first = 0;
    std::vector<double> levels;
};

grid_levels levels_on_grid(const noise_curve& curve, int per_decade);

// How files are grouped: by their carrier frequency, by the folder they were found in, or by
// what a regular expression (ECMAScript) finds in their title decoded from code page 437: its
// first capture group where it has one, else the whole match.
enum class grouping_kind { carrier, folder, title };

struct title_expression; // a compiled regular expression

struct grouping {
    grouping_kind kind = grouping_kind::carrier;
    std::string pattern;                              // title: the expression as given
    std::shared_ptr<const title_expression> compiled; // title: the expression, compiled
};

struct grouping_choice {
    std::optional<grouping> chosen;
    std::string refusal; // why the text names no grouping; empty when it names one
};

// "carrier", "folder" or "title=REGEX".
grouping_choice grouping_named(std::string_view text);

// The group of a file whose record is `record`, found in `folder` (the folder's name as found,
// "." for none): the carrier's name ("10 MHz"), the folder, or what the expression finds in the
// title; nothing for a title the expression finds nothing in.
std::optional<std::string> group_of(const grouping& by, const MEASUREMENT& record,
                                    std::string_view folder);

// One file of the population: its group, its carrier, and its levels on the grid.
struct population_unit {
    std::string group;
    double carrier = 0;
    grid_levels levels;
};

// The unit a file makes, found in `folder`: its noise curve (build_noise_curve of the plan) on
// the grid; nothing where the grouping leaves the file out.
std::optional<population_unit> unit_of(const MEASUREMENT& record, const translation_plan& plan,
                                       const grouping& by, std::string_view folder, int per_decade);

struct envelope_request {
    grouping_kind by = grouping_kind::carrier; // carrier groups are ordered by carrier
    int per_decade = default_per_decade;
    std::vector<double> percentiles{5, 50, 95}; // each from 0 to 100, in the order given
    std::optional<double> outlier_db;           // judge outliers above the highest by this
};

// A group's grid from its files' lowest measured offset to their highest. At an offset no file
// measured, count is 0 and every percentile NaN.
struct envelope_group {
    std::string name;
    double carrier = no_value; // the carrier all its files share; NaN when they differ
    std::size_t files = 0;
    std::vector<double> offset_hz;
    std::vector<int> count;                  // files measured at each offset
    std::vector<std::vector<double>> levels; // per percentile asked, a level per offset
};

// A file that lies more than the request's outlier_db above its group's highest percentile at
// some offset where least_files_for_outliers or more were measured: where it lies furthest
// above it (the lowest such offset of equal ones), and by how much.
struct envelope_outlier {
    std::size_t unit;  // its index among the units
    std::size_t group; // among the envelope's groups
    double offset_hz;
    double excess_db;
};

struct population_envelope {
    std::vector<envelope_group> groups;     // carrier groups ascending, the others in byte order
    std::vector<envelope_outlier> outliers; // by group, then in the units' order
};

// The groups of `units` and their envelopes, and the outliers when asked. Each unit is one file:
// copies of a file are to be left out first (first_copies).
population_envelope envelope_of(std::span<const population_unit> units,
                                const envelope_request& request);

// "p5", "p2.5": the name of a percentile's column, its shortest text that reads back after "p".
std::string percentile_column(double p);

// The linear-interpolation percentile `p` (0 to 100) of `sorted`, ascending and not empty.
double percentile_of(std::span<const double> sorted, double p);

// A digest of a file's bytes, for finding copies: equal bytes give equal digests.
std::size_t bytes_digest(std::span<const unsigned char> bytes);

// The files met so far of a run that finds copies as it goes, each by its digest.
class copy_finder {
  public:
    // The earlier file (by the index it was given) whose bytes are those of file `index`, or
    // none: then file `index` is remembered. Of earlier files of the same digest, each is asked
    // with same_bytes(earlier), so that equal digests of different bytes are no copies.
    std::optional<std::size_t> copy_of(std::size_t index, std::size_t digest,
                                       const std::function<bool(std::size_t)>& same_bytes);

  private:
    std::unordered_map<std::size_t, std::vector<std::size_t>> met_;
};

// For each of `count` files, the index of the first file with the same bytes: itself when it is
// no copy of one before it. Files of equal digests are compared with same_bytes(i, j), so that
// equal digests of different bytes are no copies.
std::vector<std::size_t>
first_copies(std::span<const std::size_t> digests,
             const std::function<bool(std::size_t, std::size_t)>& same_bytes);

} // namespace trcx
