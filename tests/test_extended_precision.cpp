#include "extended_precision.hpp"
#include "fixed_format.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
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

#if LDBL_MANT_DIG == 64
// Here long double is the x87 type, whose arithmetic the portable code reproduces.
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

TEST(ExtendedPrecision, SameAsX87OnRandomCases)
{
    std::mt19937_64 rng(1994);
    std::uniform_int_distribution<int> divisors(-32768, 32767);
    std::uniform_int_distribution<int> bins(0, 1000);
    for (int i = 0; i < 3000000; ++i) {
        double startf, lastf, resol;
        int divisor = (i & 1) ? 400 : divisors(rng);
        const int bin = bins(rng);
        switch (i % 4) {
        case 0: // three-decimal frequencies up to 100 MHz
        case 1:
            startf = static_cast<double>(rng() % 100000000000ULL) / 1000.0;
            lastf = startf + static_cast<double>(rng() % 100000000000ULL) / 1000.0;
            break;
        case 2: // anything finite
            startf = any_finite(rng);
            lastf = any_finite(rng);
            break;
        default: // tiny and subnormal magnitudes
            startf =
                std::ldexp(static_cast<double>(rng() >> 11), -1100 + static_cast<int>(rng() % 80));
            lastf =
                std::ldexp(static_cast<double>(rng() >> 11), -1100 + static_cast<int>(rng() % 80));
            if (rng() & 1) startf = -startf;
            break;
        }
        if (i % 97 == 0) startf = (i & 2) ? -0.0 : 0.0; // FFT segments start at 0 Hz
        if (divisor == 0) divisor = 1;
        const double step = extended_step(startf, lastf, divisor);
        expect_same(step, x87_step(startf, lastf, divisor), startf, lastf, divisor);
        resol = std::isfinite(step) ? step : any_finite(rng);
        const double reference = x87_frequency(startf, resol, bin);
        expect_same(extended_frequency(startf, resol, bin), reference, startf, resol, bin);
        expect_same(trcx::frequency_series(startf, resol).at(bin), reference, startf, resol, bin);
    }
}
#endif

} // namespace
