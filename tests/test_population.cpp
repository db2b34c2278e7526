// The population view's parts: the grid, the percentiles against numpy's, a file's levels on the
// grid (nothing in a gap, nothing past its ends), the groups, outliers where enough files were
// measured only, and copies told apart from digests that merely agree.

#include "example_lot.hpp"
#include "res_builder.hpp"
#include "trcx/population.hpp"
#include "trcx/result_file.hpp"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

trcx::noise_curve curve_of(const res_builder::description& d)
{
    const std::vector<unsigned char> bytes = res_builder::encode(d);
    const trcx::result_file f = trcx::load_result_file(bytes.data(), bytes.size());
    return trcx::build_noise_curve(*f.record, f.plan);
}

TEST(Population, TheGridHoldsEveryDecadeExactlyAndRisesEvenly)
{
    for (const int n : {1, 3, 10, 20}) {
        for (int j = -3; j <= 9; ++j)
            EXPECT_EQ(trcx::grid_offset(j * n, n), std::stod("1e" + std::to_string(j))) << n;
        for (int k = -30; k < 90; ++k) {
            const double f = trcx::grid_offset(k, n);
            EXPECT_LT(f, trcx::grid_offset(k + 1, n));
            EXPECT_NEAR(std::log10(f), static_cast<double>(k) / n, 1e-15 * (1 + std::abs(k)))
                << k << "/" << n;
        }
    }
    // Two groups of the same step share their offsets: 5 a decade is every other of 10.
    EXPECT_EQ(trcx::grid_offset(3, 5), trcx::grid_offset(6, 10));
}

TEST(Population, PercentilesAreNumpysLinearOnes)
{
    // numpy.percentile([1, 2, 4, 8, 16], p) for each p.
    const std::vector<double> sorted{1, 2, 4, 8, 16};
    const struct {
        double p, expected;
    } cases[] = {{0, 1}, {100, 16}, {50, 4}, {25, 2}, {10, 1.4}, {95, 14.4}, {62.5, 6}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(trcx::percentile_of(sorted, c.p), c.expected) << c.p;
    const std::vector<double> one{-120.5};
    EXPECT_EQ(trcx::percentile_of(one, 95), -120.5);
    EXPECT_EQ(trcx::percentile_column(5), "p5");
    EXPECT_EQ(trcx::percentile_column(2.5), "p2.5");
}

TEST(Population, AFileHasNoLevelInAGapNorPastItsEnds)
{
    res_builder::description d = lot_unit(1, 1, false);
    // Without FFT segment 3 the curve has a gap from 2.5 kHz to 25 kHz; without HF segment 2 it
    // ends at 10 MHz.
    d.fft_tags[3] = res_builder::description::filled<4, 15>()[3];
    d.fft_rows.erase(3);
    d.hf_tags[2] = res_builder::description::filled<5, 10>()[2];
    d.hf_rows.erase(2);
    d.rf2 = 1;
    const trcx::noise_curve curve = curve_of(d);
    ASSERT_EQ(curve.gaps.size(), 1u);
    const trcx::grid_levels grid = trcx::levels_on_grid(curve, 10);
    EXPECT_EQ(grid.first, 0);           // 1 Hz
    ASSERT_EQ(grid.levels.size(), 71u); // to 10 MHz
    for (std::size_t i = 0; i < grid.levels.size(); ++i) {
        const double f = trcx::grid_offset(grid.first + static_cast<int>(i), 10);
        const bool in_gap = f > curve.gaps[0].from_hz && f < curve.gaps[0].to_hz;
        EXPECT_EQ(std::isnan(grid.levels[i]), in_gap) << f;
        if (!in_gap) {
            EXPECT_EQ(grid.levels[i], trcx::spot_noise(curve, f).value()) << f;
        }
    }
}

trcx::population_unit unit(const std::string& group, int first, std::vector<double> levels)
{
    return {group, 1e7, {first, std::move(levels)}};
}

TEST(Population, GroupsCountTheirFilesWhereEachWasMeasured)
{
    const double gap = trcx::no_value;
    const std::vector<trcx::population_unit> units = {
        unit("b", 0, {-100, -110, -120}), unit("a", 1, {-111, gap, -131}),
        unit("b", 1, {-112, -122, -132}), unit("b", 0, {-98, -108})};
    trcx::envelope_request r;
    r.by = trcx::grouping_kind::folder;
    r.per_decade = 1;
    r.percentiles = {0, 50, 100};
    const trcx::population_envelope e = trcx::envelope_of(units, r);
    ASSERT_EQ(e.groups.size(), 2u);
    EXPECT_EQ(e.groups[0].name, "a");
    EXPECT_EQ(e.groups[0].offset_hz, (std::vector<double>{10, 100, 1000}));
    EXPECT_EQ(e.groups[0].count, (std::vector<int>{1, 0, 1}));
    EXPECT_TRUE(std::isnan(e.groups[0].levels[1][1]));
    EXPECT_EQ(e.groups[1].name, "b");
    EXPECT_EQ(e.groups[1].files, 3u);
    EXPECT_EQ(e.groups[1].offset_hz, (std::vector<double>{1, 10, 100, 1000}));
    EXPECT_EQ(e.groups[1].count, (std::vector<int>{2, 3, 2, 1}));
    EXPECT_EQ(e.groups[1].levels[0], (std::vector<double>{-100, -112, -122, -132}));
    EXPECT_EQ(e.groups[1].levels[1], (std::vector<double>{-99, -110, -121, -132}));
    EXPECT_EQ(e.groups[1].levels[2], (std::vector<double>{-98, -108, -120, -132}));
    EXPECT_TRUE(e.outliers.empty());
}

TEST(Population, AnOutlierIsJudgedWhereEnoughFilesWereMeasured)
{
    trcx::envelope_request r;
    r.per_decade = 1;
    r.percentiles = {50, 90};
    r.outlier_db = 3;
    // At 100 Hz only two files were measured: the one 60 dB up there is judged at 10 Hz alone,
    // where p90 of -111, -110, -109, -90 is -95.7, 5.7 dB below it.
    std::vector<trcx::population_unit> units = {
        unit("10 MHz", 0, {-100, -110, -120}), unit("10 MHz", 0, {-101, -111}),
        unit("10 MHz", 0, {-99, -109}), unit("10 MHz", 0, {-100, -90, -60})};
    trcx::population_envelope e = trcx::envelope_of(units, r);
    ASSERT_EQ(e.outliers.size(), 1u);
    EXPECT_EQ(e.outliers[0].unit, 3u);
    EXPECT_EQ(e.outliers[0].offset_hz, 10);
    EXPECT_NEAR(e.outliers[0].excess_db, 5.7, 1e-12);
    units[3].levels.levels[1] = -106; // 0.9 dB above p90 there: no outlier
    e = trcx::envelope_of(units, r);
    EXPECT_TRUE(e.outliers.empty());
}

TEST(Population, CopiesAreTheSameBytesNotTheSameDigest)
{
    const std::vector<std::vector<unsigned char>> files = {{1, 2, 3}, {1, 2, 4}, {1, 2, 3}, {9}};
    // Every digest alike, as a collision would make them: the bytes decide.
    const std::vector<std::size_t> digests(files.size(), 42);
    const std::vector<std::size_t> first = trcx::first_copies(
        digests, [&](std::size_t a, std::size_t b) { return files[a] == files[b]; });
    EXPECT_EQ(first, (std::vector<std::size_t>{0, 1, 0, 3}));
    EXPECT_EQ(trcx::bytes_digest(files[0]), trcx::bytes_digest(files[2]));
}

TEST(Population, GroupsByTitleTakeTheFirstCaptureOrTheWholeMatch)
{
    const res_builder::description d = lot_unit(12, 3, false);
    const std::vector<unsigned char> bytes = res_builder::encode(d);
    const trcx::result_file f = trcx::load_result_file(bytes.data(), bytes.size());
    const auto by = [](const char* text) { return *trcx::grouping_named(text).chosen; };
    EXPECT_EQ(trcx::group_of(by("title=LOT (\\d+)"), *f.record, "x"), "12");
    EXPECT_EQ(trcx::group_of(by("title=UNIT \\d"), *f.record, "x"), "UNIT 3");
    EXPECT_EQ(trcx::group_of(by("title=BATCH"), *f.record, "x"), std::nullopt);
    EXPECT_EQ(trcx::group_of(by("folder"), *f.record, ""), ".");
    EXPECT_EQ(trcx::group_of(by("carrier"), *f.record, ""), "10 MHz");
    EXPECT_FALSE(trcx::grouping_named("title=(").chosen);
    EXPECT_FALSE(trcx::grouping_named("colour").chosen);
}

// FNV-1a, 64 bits: the same on every system, as std::hash need not be.
std::uint64_t fnv1a(const std::vector<unsigned char>& bytes, std::uint64_t h)
{
    for (const unsigned char b : bytes)
        h = (h ^ b) * 0x100000001b3u;
    return h;
}

TEST(Population, TheLotIsTheSameBytesOnEverySystem)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (int u = 1; u <= 25; ++u)
        h = fnv1a(res_builder::encode(lot_unit(7, u, u == 5)), h);
    // The lot's files as they were first written: a byte that comes out otherwise on any
    // system, or after a change to the generator, shows here.
    EXPECT_EQ(h, 0xdb452106d3b96c39u);
}

} // namespace
