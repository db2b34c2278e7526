/*
 * Groups many measurements and finds, at each offset of a shared logarithmic grid, the percentiles
 * of their noise levels and the files that stand out. unit_of reduces one record to a group name,
 * a carrier and its levels on the grid; envelope_of then takes all the units together. The grid
 * index k ties them: units must be made with the same per_decade as the request, or levels at one
 * index would belong to different offsets. Separately, copy_finder and first_copies find files
 * with the same bytes, by digest first and by comparison second.
 */
#include "trcx/population.hpp"

#include "portable_math.hpp"
#include "trcx/code_page.hpp"
#include "trcx/frequency_text.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>

namespace trcx {

// Compiled once by grouping_named and held through a shared pointer, so that group_of need not
// compile the pattern again for each record.
struct title_expression {
    std::regex regex;
};

namespace {

// The lowest k whose grid offset is at or above f (f finite and above 0).
int first_at_or_above(double f, int per_decade)
{
    // Only a first guess: for f = 20 and 10 steps per decade, log10 gives 13.01 and k starts at
    // 14, whose offset is about 25.1. The loops below move it down or up if rounding put it off by
    // a step.
    int k = static_cast<int>(std::ceil(std::log10(f) * per_decade));
    // log10 rounds its own way on each system: the grid's own offsets settle it.
    while (grid_offset(k - 1, per_decade) >= f)
        --k;
    while (grid_offset(k, per_decade) < f)
        ++k;
    return k;
}

// The highest k whose grid offset is at or below f.
int last_at_or_below(double f, int per_decade)
{
    int k = static_cast<int>(std::floor(std::log10(f) * per_decade));
    while (grid_offset(k + 1, per_decade) <= f)
        ++k;
    while (grid_offset(k, per_decade) > f)
        --k;
    return k;
}

// A carrier as a key: every NaN one NaN, -0 as 0.
std::uint64_t carrier_key(double carrier)
{
    // Keys are compared as bits. A NaN used as a double key would break the map's ordering, and 0
    // and -0 are equal but differ in their sign bit.
    if (std::isnan(carrier)) return std::bit_cast<std::uint64_t>(no_value);
    return std::bit_cast<std::uint64_t>(carrier == 0 ? 0.0 : carrier);
}

// Carriers ascending, NaN last.
bool carrier_before(double a, double b)
{
    // Two NaNs count as equivalent and a NaN is never before a number, which gives the strict weak
    // ordering std::stable_sort requires.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

} // namespace

double grid_offset(int k, int per_decade)
{
    assert(per_decade > 0);
    // Whole decades skip the exponential: 10 steps per decade and k = 20 give power_of_ten(2).
    // Negative multiples work too, as k = -20 leaves remainder 0 and gives power_of_ten(-2).
    if (k % per_decade == 0) return power_of_ten(k / per_decade);
    // e^(k ln 10 / N), each step in double-double: within a few parts in 10^19 before its
    // rounding to double.
    const portable::dd ln10 = portable::log_dd(10);
    const portable::dd x = portable::div(portable::mul(ln10, {static_cast<double>(k), 0}),
                                         {static_cast<double>(per_decade), 0});
    return portable::exp_dd(x).hi;
}

grid_levels levels_on_grid(const noise_curve& curve, int per_decade)
{
    grid_levels grid;
    const band_edges whole = whole_curve(curve);
    // The negated test also catches a NaN edge. Zero, NaN or infinite edges would give a logarithm
    // that cannot be converted to int, so such a curve gets no levels.
    if (!(whole.from_hz > 0) || !std::isfinite(whole.to_hz)) return grid;
    grid.first = first_at_or_above(whole.from_hz, per_decade);
    const int last = last_at_or_below(whole.to_hz, per_decade);
    // levels[i] belongs to index first + i. A curve that lies between two neighbouring grid
    // offsets has last below first, and its levels stay empty.
    for (int k = grid.first; k <= last; ++k)
        grid.levels.push_back(spot_noise(curve, grid_offset(k, per_decade)).value());
    return grid;
}

// Sets either chosen or refusal, never both; the refusal is text meant to be shown.
grouping_choice grouping_named(std::string_view text)
{
    grouping_choice c;
    if (text == "carrier") {
        c.chosen = grouping{grouping_kind::carrier, {}, nullptr};
    } else if (text == "folder") {
        c.chosen = grouping{grouping_kind::folder, {}, nullptr};
    } else if (text.starts_with("title=")) {
        std::string pattern(text.substr(6));
        try {
            // Compiling comes before the pattern is moved away, so that the refusal in the catch
            // block can still quote it.
            auto compiled = std::make_shared<const title_expression>(
                title_expression{std::regex(pattern, std::regex::ECMAScript)});
            c.chosen = grouping{grouping_kind::title, std::move(pattern), std::move(compiled)};
        } catch (const std::regex_error& e) {
            c.refusal = "title=" + pattern + ": not a regular expression (" + e.what() + ")";
        }
    } else {
        c.refusal = "groups are by carrier, folder or title=REGEX, not " + std::string(text);
    }
    return c;
}

// Returns nothing only when grouping by title and the expression finds no match; unit_of then
// leaves the file out. The carrier text is just a name: envelope_of tells carrier groups apart by
// the carrier's value.
std::optional<std::string> group_of(const grouping& by, const MEASUREMENT& record,
                                    std::string_view folder)
{
    switch (by.kind) {
    case grouping_kind::carrier:
        return readable_frequency(record.Carrier);
    case grouping_kind::folder:
        return folder.empty() ? std::string(".") : std::string(folder);
    case grouping_kind::title:
        break;
    }
    // A grouping by title must carry its compiled expression, as grouping_named makes it; there is
    // no check for null here.
    const std::regex& expression = by.compiled->regex;
    // The title needs a named variable, because the match results hold iterators into it.
    const std::string title = decode_text(printed_title(record), text_encoding::cp437);
    std::smatch found;
    if (!std::regex_search(title, found, expression)) return std::nullopt;
    // The first capture names the group if it took part in the match, otherwise the whole match
    // does. On "DUT12 warm", DUT([0-9]+) gives "12" and DUT[0-9]+ gives "DUT12".
    if (found.size() > 1 && found[1].matched) return found[1].str();
    return found[0].str();
}

std::optional<population_unit> unit_of(const MEASUREMENT& record, const translation_plan& plan,
                                       const grouping& by, std::string_view folder, int per_decade)
{
    // The group is settled first, so a record that belongs to none costs no curve.
    std::optional<std::string> group = group_of(by, record, folder);
    if (!group) return std::nullopt;
    return population_unit{std::move(*group), record.Carrier,
                           levels_on_grid(build_noise_curve(record, plan), per_decade)};
}

std::string percentile_column(double p)
{
    char text[40] = {'p'};
    // Shortest form: 50 becomes "p50" and 2.5 becomes "p2.5".
    return {text, std::to_chars(text + 1, text + sizeof text, p).ptr};
}

// Interpolates linearly between neighbours. For {1, 2, 3, 4} and p = 50, h is 1.5, so the result
// is 2 + 0.5 * (3 - 2) = 2.5. The values must be ascending and free of NaN.
double percentile_of(std::span<const double> sorted, double p)
{
    assert(!sorted.empty() && 0 <= p && p <= 100);
    const double h = static_cast<double>(sorted.size() - 1) * p / 100;
    const auto below = static_cast<std::size_t>(std::floor(h));
    // With p = 100 or a single value there is no upper neighbour to read.
    if (below + 1 >= sorted.size()) return sorted.back();
    const double x = sorted[below];
    return x + (h - static_cast<double>(below)) * (sorted[below + 1] - x);
}

// Forms the groups first, then works out each one's grid range, percentiles and outliers.
// members[g] lists the units of out.groups[g], so the two must be kept in the same order. An
// outlier names its unit by index in units and its group by index in the finished order.
population_envelope envelope_of(std::span<const population_unit> units,
                                const envelope_request& request)
{
    population_envelope out;
    // The groups and their units, in the groups' order.
    std::vector<std::vector<std::size_t>> members;
    if (request.by == grouping_kind::carrier) {
        std::map<std::uint64_t, std::size_t> at;
        std::vector<double> carriers;
        for (std::size_t i = 0; i < units.size(); ++i) {
            // emplace leaves an existing key alone, so a new carrier gets the next group number
            // and a known one returns its own. The group is named after its first unit.
            const auto [it, added] = at.emplace(carrier_key(units[i].carrier), members.size());
            if (added) {
                members.emplace_back();
                carriers.push_back(units[i].carrier);
                out.groups.push_back({units[i].group, units[i].carrier, 0, {}, {}, {}});
            }
            members[it->second].push_back(i);
        }
        std::vector<std::size_t> order(members.size());
        for (std::size_t g = 0; g < order.size(); ++g)
            order[g] = g;
        // order holds the group numbers from before the sort, so carriers must stay unsorted while
        // it is compared through.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return carrier_before(carriers[a], carriers[b]);
        });
        std::vector<std::vector<std::size_t>> sorted_members;
        std::vector<envelope_group> sorted_groups;
        for (const std::size_t g : order) {
            sorted_members.push_back(std::move(members[g]));
            sorted_groups.push_back(std::move(out.groups[g]));
        }
        members = std::move(sorted_members);
        out.groups = std::move(sorted_groups);
    } else {
        std::map<std::string, std::vector<std::size_t>> by_name;
        for (std::size_t i = 0; i < units.size(); ++i)
            by_name[units[i].group].push_back(i);
        for (auto& [name, list] : by_name) {
            double carrier = units[list.front()].carrier;
            // A group by folder or title keeps a carrier only if all its units share it; one that
            // differs turns it to no_value for good.
            for (const std::size_t i : list)
                if (carrier_key(units[i].carrier) != carrier_key(carrier)) carrier = no_value;
            out.groups.push_back({name, carrier, 0, {}, {}, {}});
            members.push_back(std::move(list));
        }
    }

    const double highest =
        request.percentiles.empty()
            ? no_value
            : *std::max_element(request.percentiles.begin(), request.percentiles.end());
    std::vector<double> column;
    for (std::size_t g = 0; g < out.groups.size(); ++g) {
        envelope_group& group = out.groups[g];
        const std::vector<std::size_t>& list = members[g];
        group.files = list.size();
        // If no unit of the group has levels, lo stays above hi and the loop over k does not run.
        // Units starting at 10 with 5 levels and at 12 with 6 give lo = 10 and hi = 17.
        int lo = std::numeric_limits<int>::max();
        int hi = std::numeric_limits<int>::min();
        for (const std::size_t i : list) {
            const grid_levels& l = units[i].levels;
            if (l.levels.empty()) continue;
            lo = std::min(lo, l.first);
            hi = std::max(hi, l.first + static_cast<int>(l.levels.size()) - 1);
        }
        group.levels.assign(request.percentiles.size(), {});
        std::vector<double> top; // the highest percentile at each offset
        for (int k = lo; lo <= hi && k <= hi; ++k) {
            column.clear();
            for (const std::size_t i : list) {
                const grid_levels& l = units[i].levels;
                const long at = static_cast<long>(k) - l.first;
                if (at < 0 || at >= static_cast<long>(l.levels.size())) continue;
                const double v = l.levels[static_cast<std::size_t>(at)];
                // NaN must stay out, since std::sort needs values it can order. count can
                // therefore be below files, as it also is where a unit does not reach this offset.
                if (!std::isnan(v)) column.push_back(v);
            }
            std::sort(column.begin(), column.end());
            group.offset_hz.push_back(grid_offset(k, request.per_decade));
            group.count.push_back(static_cast<int>(column.size()));
            // An offset without values still gets an entry, so that each percentile's list stays
            // as long as offset_hz.
            for (std::size_t p = 0; p < request.percentiles.size(); ++p)
                group.levels[p].push_back(
                    column.empty() ? no_value : percentile_of(column, request.percentiles[p]));
            top.push_back(column.empty() ? no_value : percentile_of(column, highest));
        }
        if (!request.outlier_db || request.percentiles.empty()) continue;
        for (const std::size_t i : list) {
            const grid_levels& l = units[i].levels;
            double worst = -std::numeric_limits<double>::infinity();
            double where = no_value;
            for (std::size_t j = 0; j < l.levels.size(); ++j) {
                // offset_hz, count and top start at lo, not at the unit's own first index: first =
                // 12, j = 3 and lo = 10 give at = 5.
                const auto at = static_cast<std::size_t>(l.first + static_cast<int>(j) - lo);
                if (std::isnan(l.levels[j]) || group.count[at] < least_files_for_outliers) continue;
                const double excess = l.levels[j] - top[at];
                // The strict comparison keeps the lowest offset among equal excesses. Each unit
                // yields at most one outlier, and one with no offset to judge stays at minus
                // infinity.
                if (excess > worst) {
                    worst = excess;
                    where = group.offset_hz[at];
                }
            }
            if (worst > *request.outlier_db) out.outliers.push_back({i, g, where, worst});
        }
    }
    return out;
}

// Equal digests only suggest equal bytes, and std::hash may differ between library
// implementations, so a digest is for comparing within one run, not for storing.
std::size_t bytes_digest(std::span<const unsigned char> bytes)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::size_t> copy_finder::copy_of(std::size_t index, std::size_t digest,
                                                const std::function<bool(std::size_t)>& same_bytes)
{
    // Only indices without an earlier copy are added to the list, so a third copy is matched to
    // the first, not to the second. Bytes are compared only where digests agree.
    std::vector<std::size_t>& earlier = met_[digest];
    for (const std::size_t j : earlier)
        if (same_bytes(j)) return j;
    earlier.push_back(index);
    return std::nullopt;
}

std::vector<std::size_t>
first_copies(std::span<const std::size_t> digests,
             const std::function<bool(std::size_t, std::size_t)>& same_bytes)
{
    std::vector<std::size_t> first(digests.size());
    copy_finder finder;
    // An entry equal to its own index marks a first occurrence: for files A, B, A the result is 0,
    // 1, 0.
    for (std::size_t i = 0; i < digests.size(); ++i)
        first[i] = finder.copy_of(i, digests[i], [&](std::size_t j) { return same_bytes(j, i); })
                       .value_or(i);
    return first;
}

} // namespace trcx
