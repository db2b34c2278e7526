#include "trcx/extended_precision.hpp"
#include "trcx/fixed_format.hpp"
#include "x87.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

namespace {

using trcx::extended_frequency;
using trcx::extended_step;

std::uint64_t bits(double d)
{
    return std::bit_cast<std::uint64_t>(d);
}

std::string field(double value, int width, int precision)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, precision));
}

const double inf = std::numeric_limits<double>::infinity();

TEST(ExtendedPrecision, FrequencyThatPlainDoubleGetsWrong)
{
    const double resol = extended_step(268728.488, 1963596.114, 400);
    const double freq = extended_frequency(268728.488, resol, 100);
    EXPECT_EQ(field(freq, 6, 3), "692445.395");
#if FLT_EVAL_METHOD == 0
    const double plain_resol = (1963596.114 - 268728.488) / 400;
    EXPECT_EQ(field(100 * plain_resol + 268728.488, 6, 3), "692445.394");
#endif
}

struct step_case {
    double startf, lastf;
    int divisor;
    double expected;
};

TEST(ExtendedPrecision, StepCases)
{
    const step_case cases[] = {
        {0.0, 25.0, 400, 0.0625},
        {0.0, 100000.0, 400, 250.0},
        {1000000.0, 2000000.0, 1000, 1000.0},
        {1000000.0, 2000000.0, -1000, -1000.0}, // the HF divisor is signed
        {5.0, 5.0, 400, 0.0},
        // The difference exceeds a double, the quotient does not.
        {-1.5e308, 1.5e308, 400, 7.5e305},
        {-1.5e308, 1.5e308, 1, inf},
        {1000000.0, 2000000.0, 0, inf},
        {2000000.0, 1000000.0, 0, -inf},
        // Below the normal range: rounded once more, at the subnormal's place.
        {0.0, 4.9406564584124654e-324, 400, 0.0},
        {0.0, 4.9406564584124654e-324 * 3, 2, 4.9406564584124654e-324 * 2},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startf << " " << c.lastf << " " << c.divisor);
        EXPECT_EQ(bits(extended_step(c.startf, c.lastf, c.divisor)), bits(c.expected));
    }
    EXPECT_TRUE(std::isnan(extended_step(5.0, 5.0, 0)));
    EXPECT_TRUE(std::isnan(extended_step(std::nan(""), 5.0, 400)));
    EXPECT_TRUE(std::isnan(extended_step(inf, inf, 400)));
    EXPECT_EQ(extended_step(0.0, inf, 400), inf);
}

TEST(ExtendedPrecision, FrequencyCases)
{
    EXPECT_EQ(extended_frequency(0.0, 0.0625, 3), 0.1875);
    EXPECT_EQ(extended_frequency(1000000.0, -1000.0, 2), 998000.0);
    EXPECT_EQ(extended_frequency(0.0, 250.0, 400), 100000.0);
    // Signs of zero as IEEE addition gives them: -0 + +0 is +0, -0 + -0 is -0.
    EXPECT_EQ(bits(extended_frequency(-0.0, 0.0625, 0)), bits(0.0));
    EXPECT_EQ(bits(extended_frequency(-0.0, -1.0, 0)), bits(-0.0));
    EXPECT_EQ(bits(extended_frequency(5.0, -5.0, 1)), bits(0.0));
    EXPECT_EQ(extended_frequency(1.7e308, 1e306, 1000), inf);
    EXPECT_TRUE(std::isnan(extended_frequency(0.0, inf, 0)));
}

// x87 long double arithmetic, which the portable code reproduces where long double is that type.
double x87_step(double startf, double lastf, int divisor)
{
    const long double difference = static_cast<long double>(lastf) - startf;
    return static_cast<double>(difference / divisor);
}

double x87_frequency(double startf, double resol, int bin)
{
    const long double product = static_cast<long double>(bin) * resol;
    return static_cast<double>(startf + product);
}

double any_finite(std::mt19937_64& rng)
{
    double v;
    do {
        v = std::bit_cast<double>(rng());
    } while (!std::isfinite(v));
    return v;
}

void expect_same(double portable, double reference, double a, double b, int n)
{
    if (std::isnan(reference)) {
        ASSERT_TRUE(std::isnan(portable)) << std::hexfloat << a << " " << b << " " << n;
        return;
    }
    ASSERT_EQ(bits(portable), bits(reference)) << std::hexfloat << a << " " << b << " " << n;
}

// The frequency of one bin by the segment's series (the shortcut the translation takes) and by
// the general arithmetic, step by step: the same double on every machine.
void expect_series_matches_general(double startf, double resol, int bin)
{
    expect_same(trcx::frequency_series(startf, resol).at(bin),
                extended_frequency(startf, resol, bin), startf, resol, bin);
}

struct frequency_case {
    const char* what;
    double startf, resol;
    int bin;
    double expected; // as x87 computes it
};

// Where the 64-bit rounding carries into a new power of two, and the shifts of 64 places and
// more that put the start frequency's significand into the high word of the exact sum: the cases
// random sampling does not reach.
const frequency_case boundary_frequencies[] = {
    // 2^64 - 1e-10 has more than 64 ones: rounding carries out to 2^64.
    {"carry, general path", 0x1p64, -1e-10, 1, 0x1p64},
    {"carry, general path, bin 2", 0x1p64, -1e-10, 2, 0x1p64},
    {"carry, negative", -0x1p64, 1e-10, 1, -0x1p64},
    {"no carry upward", 0x1p64, 1e-10, 1, 0x1p64},
    // 1 - 2^-70 in 128 bits exactly: 70 ones, rounded to 64 bits, carries to 1.
    {"carry, exact path", 1.0, -0x1p-70, 1, 1.0},
    {"carry, exact path, bin 1000", 1.0, -0x1p-80, 1000, 1.0},
    // 1 - 2^-63 fits 64 bits; only the rounding to double takes it up to 1.
    {"exact at 64 bits", 1.0, -0x1p-63, 1, 1.0},
    // Start shifted 63, 64, 65 and 74 places (the widest exact sum), then 75 (general path).
    {"start shift 63", 1.0, 0x1p-63, 3, 1.0},
    {"start shift 64", 1.0, 0x1p-64, 1, 1.0},
    {"start shift 65", 1.0, 0x1p-65, 2047, 1.0},
    {"start shift 74", 1.0, -0x1p-74, 2047, 1.0},
    {"start shift 75", 1.0, -0x1p-75, 2047, 1.0},
    {"tie to even", 1.0, 0x1p-53, 1, 1.0},
    // 1 + 2^-53 + 2^-105: the 64-bit rounding drops the last bit, leaving a tie that goes to
    // even, where plain double arithmetic rounds up.
    {"double rounding", 1.0, 0x1.0000000000001p-53, 1, 1.0},
    // The exact path's bin limit and the cancellation to zero.
    {"bin 2047", 0.5, 0x1p-12, 2047, 0x1.ffep-1},
    {"bin 2048", 0.5, 0x1p-12, 2048, 1.0},
    {"cancels to +0", 1000.0, -1.0, 1000, 0.0},
};

TEST(ExtendedPrecision, BoundaryFrequencies)
{
    for (const frequency_case& c : boundary_frequencies) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bits(extended_frequency(c.startf, c.resol, c.bin)), bits(c.expected));
        EXPECT_EQ(bits(trcx::frequency_series(c.startf, c.resol).at(c.bin)), bits(c.expected));
    }
}

TEST(ExtendedPrecision, BoundaryFrequenciesAreWhatX87Computes)
{
    SKIP_UNLESS_X87();
    for (const frequency_case& c : boundary_frequencies)
        EXPECT_EQ(bits(x87_frequency(c.startf, c.resol, c.bin)), bits(c.expected)) << c.what;
}

// Powers of two and of ten across the whole exponent range as start and step, at the bins where
// the series changes method, by the series and by the general arithmetic.
template <class Check> void sweep_powers(Check check)
{
    std::vector<double> powers;
    for (int e = -1074; e <= 1023; ++e)
        powers.push_back(std::ldexp(1.0, e));
    for (int e = -323; e <= 308; ++e)
        powers.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    const int offsets[] = {0, 1, 11, 12, 52, 53, 62, 63, 64, 65, 74, 75, 120};
    const int bins[] = {0, 1, 2, 3, 400, 1000, 2047, 2048, 32767, -1, -32768};
    for (const double p : powers) {
        for (const int k : offsets) {
            for (const double resol : {std::ldexp(p, -k), -std::ldexp(p, -k), std::ldexp(p, k)}) {
                for (const double startf : {p, -p, std::nextafter(p, 0.0), 0.0}) {
                    for (const int bin : bins)
                        check(startf, resol, bin);
                }
            }
        }
    }
}

TEST(ExtendedPrecision, SeriesMatchesGeneralArithmeticOnPowers)
{
    sweep_powers([](double startf, double resol, int bin) {
        expect_series_matches_general(startf, resol, bin);
    });
}

TEST(ExtendedPrecision, PowersAreWhatX87Computes)
{
    SKIP_UNLESS_X87();
    sweep_powers([](double startf, double resol, int bin) {
        expect_same(extended_frequency(startf, resol, bin), x87_frequency(startf, resol, bin),
                    startf, resol, bin);
        const int divisor = bin == 0 ? 400 : bin;
        expect_same(extended_step(startf, resol, divisor), x87_step(startf, resol, divisor), startf,
                    resol, divisor);
    });
}

// Random cases of the shapes the files hold and of any shape at all.
struct random_case {
    double startf, lastf;
    int divisor, bin;
};

random_case next_case(std::mt19937_64& rng, int i)
{
    std::uniform_int_distribution<int> divisors(-32768, 32767);
    std::uniform_int_distribution<int> bins(0, 1000);
    random_case c{};
    c.divisor = (i & 1) ? 400 : divisors(rng);
    c.bin = bins(rng);
    switch (i % 4) {
    case 0: // three-decimal frequencies up to 100 MHz
    case 1:
        c.startf = static_cast<double>(rng() % 100000000000ULL) / 1000.0;
        c.lastf = c.startf + static_cast<double>(rng() % 100000000000ULL) / 1000.0;
        break;
    case 2: // anything finite
        c.startf = any_finite(rng);
        c.lastf = any_finite(rng);
        break;
    default: // tiny and subnormal magnitudes
        c.startf =
            std::ldexp(static_cast<double>(rng() >> 11), -1100 + static_cast<int>(rng() % 80));
        c.lastf =
            std::ldexp(static_cast<double>(rng() >> 11), -1100 + static_cast<int>(rng() % 80));
        if (rng() & 1) c.startf = -c.startf;
        break;
    }
    if (i % 97 == 0) c.startf = (i & 2) ? -0.0 : 0.0; // FFT segments start at 0 Hz
    if (c.divisor == 0) c.divisor = 1;
    return c;
}

TEST(ExtendedPrecision, SeriesMatchesGeneralArithmeticOnRandomCases)
{
    std::mt19937_64 rng(2026);
    for (int i = 0; i < 1000000; ++i) {
        const random_case c = next_case(rng, i);
        const double step = extended_step(c.startf, c.lastf, c.divisor);
        expect_series_matches_general(c.startf, std::isfinite(step) ? step : any_finite(rng),
                                      c.bin);
    }
}

TEST(ExtendedPrecision, SameAsX87OnRandomCases)
{
    SKIP_UNLESS_X87();
    std::mt19937_64 rng(1994);
    for (int i = 0; i < 3000000; ++i) {
        const random_case c = next_case(rng, i);
        const double step = extended_step(c.startf, c.lastf, c.divisor);
        expect_same(step, x87_step(c.startf, c.lastf, c.divisor), c.startf, c.lastf, c.divisor);
        const double resol = std::isfinite(step) ? step : any_finite(rng);
        const double reference = x87_frequency(c.startf, resol, c.bin);
        expect_same(extended_frequency(c.startf, resol, c.bin), reference, c.startf, resol, c.bin);
        expect_same(trcx::frequency_series(c.startf, resol).at(c.bin), reference, c.startf, resol,
                    c.bin);
    }
}

} // namespace
