// The translation's shortcut for a segment's frequency fields, line by line against the general
// path: extended_frequency's double of each bin through format_fixed. Sweeps of the boundaries
// (powers of two and ten as start and step, fields gaining and losing a digit, frequencies
// changing sign, ties, tiny and huge steps, a zero step, every first and last bin) and random
// segments.

#include "thousandths_field.hpp"
#include "thousandths_series.hpp"
#include "trcx/extended_precision.hpp"
#include "trcx/fixed_format.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using trcx::thousandths_series;

std::string field(double value, int width)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, 3));
}

template <class Write> std::string written(Write write)
{
    char out[64];
    return std::string(out, write(out));
}

// Checks every bin the series covers; false when it does not cover the segment. The values are
// taken in blocks of uneven sizes, as the translation's blocks may end anywhere.
bool expect_series_fields(double startf, double resol, int first_bin, int last_bin)
{
    std::optional<thousandths_series> series =
        thousandths_series::covering(startf, resol, first_bin, last_bin);
    if (!series) return false;
    std::vector<std::uint64_t> values(static_cast<std::size_t>(last_bin - first_bin + 1));
    for (std::size_t taken = 0, block = 1; taken < values.size(); block = block * 3 + 1) {
        const std::size_t count = std::min(block, values.size() - taken);
        series->take(values.data() + taken, static_cast<int>(count));
        taken += count;
    }
    const bool carried = series->largest() <= trcx::line_text::carried_fields<6>::largest;
    trcx::line_text::carried_fields<6> fft_fields;
    trcx::line_text::carried_fields<11> hf_fields;
    for (int bin = first_bin; bin <= last_bin; ++bin) {
        const std::uint64_t value = values[static_cast<std::size_t>(bin - first_bin)];
        const double frequency = trcx::extended_frequency(startf, resol, bin);
        SCOPED_TRACE(testing::Message()
                     << std::hexfloat << "startf " << startf << " resol " << resol << " bin " << bin
                     << " of " << first_bin << ".." << last_bin);
        EXPECT_LE(value & ~thousandths_series::negative, series->largest());
        const std::string fft = field(frequency, 6);
        const std::string hf = field(frequency, 11);
        EXPECT_EQ(
            written([&](char* out) { return trcx::line_text::write_thousandths<6>(out, value); }),
            fft);
        EXPECT_EQ(
            written([&](char* out) { return trcx::line_text::write_thousandths<11>(out, value); }),
            hf);
        if (carried) {
            EXPECT_EQ(written([&](char* out) { return fft_fields.write(out, value); }), fft);
            EXPECT_EQ(written([&](char* out) { return hf_fields.write(out, value); }), hf);
        }
        if (testing::Test::HasFailure()) return true;
    }
    return true;
}

struct segment_case {
    const char* what;
    double startf, resol;
    int first_bin, last_bin;
};

// Segments as the files hold them, which the shortcut must cover, and the boundaries inside
// them: ties, fields gaining and losing digits, frequencies changing sign.
const segment_case covered_cases[] = {
    {"FFT from 0 Hz, every other bin a tie", 0.0, 0.0625, 0, 400},
    {"FFT, coarse step", 1234.567, 62.5, 0, 400},
    {"FFT, start of three decimals", 9876.536, 0.625, 0, 400},
    {"HF segment", 4112345.678, 3987.654321, 0, 1000},
    {"HF, divided by 1000 bins", 1000000.0, 1000.0, 0, 1000},
    {"HF, negative divisor", 2000000.0, -1000.0, 0, 1000},
    {"HF, steps of a third", 1e6, 1e3 / 3, 0, 1000},
    {"step of 2^-20 across 9999.9995", 9999.9995 - 0x1p-20 * 10, 0x1p-20, 0, 20},
    {"step of 1e-7 across 99999.9995", 99999.9995 - 1e-6, 1e-7, 0, 20},
    {"step of 1e-7 down across 99999.9995", 99999.9995 + 1e-6, -1e-7, 0, 20},
    {"across 0.9995", 0.999, 1e-4, 0, 10},
    {"negative, across -9.9995", -9.999, -1e-4, 0, 10},
    {"up across zero, an exact zero between", -5.0, 0.5, 0, 20},
    {"down across zero", 0.5005, -0.001, 0, 1000},
    {"through zero in steps of a thousandth", -0.5, 0.001, 0, 1000},
    {"tiny negative frequencies print -0.000", -1e-9, 1e-12, 0, 1000},
    {"negative zero start with a rising step", -0.0, 0.001, 0, 10},
    {"zero step", 12345.678, 0.0, 0, 1000},
    {"negative zero step", -12345.678, -0.0, 0, 1000},
    {"ties of odd sixteenths", 0.03125, 0.0625, 0, 1000},
    {"near ties, 2^-50 above", 0.0625 + 0x1p-50, 0.125, 0, 1000},
    {"near ties, 2^-50 below", 0.0625 - 0x1p-50, 0.125, 0, 1000},
    {"tiny step", 100.0, 1e-15, 0, 1000},
    {"huge step", 0.0, 9e11, 0, 1000},
    {"below 10^15 at the last bin", 0.0, 999999999999.875, 0, 1000},
    {"one bin", 268728.488, 4239.66919, 1000, 1000},
    {"last bins only", 268728.488, 4239.66919, 998, 1000},
};

TEST(ThousandthsSeries, CoveredCasesAgreeWithTheGeneralPath)
{
    for (const segment_case& c : covered_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(expect_series_fields(c.startf, c.resol, c.first_bin, c.last_bin));
    }
}

// What the shortcut leaves to the general path: it must decline, not print something else.
TEST(ThousandthsSeries, DeclinesWhatItCannotCover)
{
    const segment_case declined[] = {
        {"negative zero start, falling step: -0 at bin 0", -0.0, -1.0, 0, 10},
        {"no step, no start", 0.0, 0.0, 0, 10},
        {"10^15 reached", 1e15, 1.0, 0, 0},
        {"10^15 reached at the last bin", 0.0, 1e12, 0, 1000},
        {"infinite step", 0.0, INFINITY, 0, 1},
        {"NaN start", NAN, 1.0, 0, 1},
        {"start far above the step", 1e14, 1e-10, 0, 10},
        {"subnormal step", 0.0, 4.9406564584124654e-324, 0, 10},
        {"bins beyond 1023", 0.0, 1.0, 0, 1024},
        {"first bin above the last", 0.0, 1.0, 5, 4},
    };
    for (const segment_case& c : declined) {
        EXPECT_FALSE(thousandths_series::covering(c.startf, c.resol, c.first_bin, c.last_bin))
            << c.what;
        SCOPED_TRACE(c.what);
        expect_series_fields(c.startf, c.resol, c.first_bin, c.last_bin);
    }
}

std::vector<double> signed_powers(int lowest_two, int highest_two, int lowest_ten, int highest_ten)
{
    std::vector<double> values;
    auto add = [&](double p) {
        for (const double v : {p, -p, std::nextafter(p, 0.0), -std::nextafter(p, 0.0)})
            values.push_back(v);
    };
    for (int e = lowest_two; e <= highest_two; ++e)
        add(std::ldexp(1.0, e));
    for (int e = lowest_ten; e <= highest_ten; ++e)
        add(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    return values;
}

// Powers of two and ten, and the doubles just below them, of both signs, as start and as step,
// at the first and last bins and a middle stretch.
TEST(ThousandthsSeries, PowersOfTwoAndTenAsStartAndStep)
{
    std::vector<double> starts = signed_powers(-40, 50, -12, 15);
    starts.push_back(0.0);
    std::vector<double> steps = signed_powers(-50, 40, -12, 12);
    steps.push_back(0.0);
    const int ranges[][2] = {{0, 3}, {398, 401}, {997, 1000}};
    // Each start meets a quarter of the steps, a different quarter for each of its four forms.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        for (std::size_t j = i % 4; j < steps.size(); j += 4) {
            for (const auto& range : ranges)
                expect_series_fields(starts[i], steps[j], range[0], range[1]);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Every pair of first and last bin among the places where a row starts, ends and changes
// length, on one FFT-like and one HF-like segment.
TEST(ThousandthsSeries, EveryFirstAndLastBin)
{
    const int bins[] = {0, 1, 2, 63, 64, 127, 128, 129, 399, 400, 401, 998, 999, 1000};
    for (const int first : bins)
        for (const int last : bins)
            if (first <= last) {
                EXPECT_TRUE(expect_series_fields(1234.567, 0.625, first, last));
                EXPECT_TRUE(expect_series_fields(24174074.068, -3987.6543209999986, first, last));
            }
}

double any_finite(std::mt19937_64& rng)
{
    double v;
    do {
        v = std::bit_cast<double>(rng());
    } while (!std::isfinite(v));
    return v;
}

// Segments as the files make them (three-decimal tags, a step from extended_step) and of any
// shape at all, over random stretches of bins.
TEST(ThousandthsSeries, RandomSegments)
{
    std::mt19937_64 rng(2047);
    for (int i = 0; i < 6000; ++i) {
        double startf, resol;
        switch (i % 4) {
        case 0:
        case 1: {
            startf = static_cast<double>(rng() % 100000000000ULL) / 1000.0;
            const double lastf = static_cast<double>(rng() % 100000000000ULL) / 1000.0;
            if (rng() % 4 == 0) startf = -startf;
            const int divisor = i % 2 == 0 ? 400 : static_cast<int>(rng() % 2001) - 1000;
            resol = trcx::extended_step(startf, lastf, divisor == 0 ? 1000 : divisor);
            break;
        }
        case 2:
            startf =
                std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 70);
            resol = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 90);
            if (rng() % 2 == 0) resol = -resol;
            if (rng() % 3 == 0) startf = -startf;
            break;
        default:
            startf = any_finite(rng);
            resol = any_finite(rng);
            break;
        }
        const int first = static_cast<int>(rng() % 1001);
        const int last = std::min(1000, first + static_cast<int>(rng() % 60));
        expect_series_fields(startf, resol, first, last);
        if (testing::Test::HasFailure()) return;
    }
}

} // namespace
