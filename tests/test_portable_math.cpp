// portable_math and the closed forms built on it, held against logarithms and exponentials of
// 113-bit precision: libquadmath's __float128 where the compiler has it, else a long double of
// that precision (aarch64, s390x). Where neither is, the tests report themselves as skipped.
#include "portable_math.hpp"
#include "trcx/noise_figures.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#if TRCX_QUADMATH
#include <quadmath.h>
#endif

namespace {

using trcx::portable::dd;

#if TRCX_QUADMATH
__extension__ typedef __float128 quad;
quad q_log(quad x)
{
    return logq(x);
}
quad q_exp(quad x)
{
    return expq(x);
}
quad q_expm1(quad x)
{
    return expm1q(x);
}
constexpr bool have_reference = true;
#elif LDBL_MANT_DIG >= 113
using quad = long double;
quad q_log(quad x)
{
    return std::log(x);
}
quad q_exp(quad x)
{
    return std::exp(x);
}
quad q_expm1(quad x)
{
    return std::expm1(x);
}
constexpr bool have_reference = true;
#else
using quad = long double;
quad q_log(quad x)
{
    return x;
}
quad q_exp(quad x)
{
    return x;
}
quad q_expm1(quad x)
{
    return x;
}
constexpr bool have_reference = false;
#endif

#define SKIP_WITHOUT_REFERENCE()                                                                   \
    if (!have_reference) GTEST_SKIP() << "no arithmetic of 113-bit precision here"

quad sum(dd x)
{
    return static_cast<quad>(x.hi) + static_cast<quad>(x.lo);
}

quad magnitude(quad x)
{
    return x < 0 ? -x : x;
}

// The error of `got` in units of the last place of the double nearest `exact`.
double ulps(double got, quad exact)
{
    const double near = std::fabs(static_cast<double>(exact));
    const double unit = std::nextafter(near, std::numeric_limits<double>::infinity()) - near;
    return static_cast<double>(magnitude(static_cast<quad>(got) - exact) / unit);
}

// Finite doubles of every exponent: random bits, both signs, the subnormals among them.
std::vector<double> random_doubles(int count, std::uint64_t seed)
{
    std::mt19937_64 bits(seed);
    std::vector<double> values;
    while (static_cast<int>(values.size()) < count) {
        const double d = std::bit_cast<double>(bits());
        if (std::isfinite(d)) values.push_back(d);
    }
    return values;
}

// Offsets as the curve has them and beyond: the edges of the doubles, the neighbours of 1 and
// of powers of two and ten, and random values of every exponent.
std::vector<double> log_arguments()
{
    std::vector<double> xs = {std::numeric_limits<double>::denorm_min(),
                              2 * std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              std::nextafter(std::numeric_limits<double>::min(), 0.0),
                              std::numeric_limits<double>::max(),
                              0x1p-1000,
                              1e-300,
                              1e300};
    for (double x = 1;; x = std::nextafter(x, 2.0)) { // just above 1, ulp by ulp
        xs.push_back(x);
        if (x > 1 + 0x1p-45) break;
    }
    for (int i = 0; i < 64; ++i) {
        xs.push_back(std::nextafter(1.0, 0.0) - i * 0x1p-53);
        xs.push_back(1 + i * 0x1p-20);
        xs.push_back(1 - i * 0x1p-21);
    }
    for (int e = -1074; e <= 1023; e += 7) {
        const double p = std::ldexp(1.0, e);
        xs.insert(xs.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)});
    }
    for (double ten = 1e-30; ten < 1e30; ten *= 10)
        xs.insert(xs.end(), {ten, std::nextafter(ten, 0.0), std::nextafter(ten, HUGE_VAL)});
    for (const double d : random_doubles(20000, 1))
        if (d > 0) xs.push_back(d);
    return xs;
}

TEST(PortableLog, WithinItsBoundOfTheReferenceOverSweepsAndRandomValues)
{
    SKIP_WITHOUT_REFERENCE();
    quad worst = 0;
    for (const double x : log_arguments()) {
        if (!(x > 0)) continue;
        const dd got = trcx::portable::log_dd(x);
        const quad error = magnitude(sum(got) - q_log(x));
        ASSERT_LE(error, static_cast<quad>(0x1p-67)) << std::hexfloat << x;
        // The tail is half a unit of the head or less: the head is the rounded logarithm.
        ASSERT_LE(std::fabs(got.lo), std::fabs(got.hi) * 0x1p-53) << std::hexfloat << x;
        if (error > worst) worst = error;
    }
    RecordProperty("worst_error_log2", static_cast<int>(std::log2(static_cast<double>(worst))));
}

TEST(PortableLog, EdgesOfItsDomain)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(trcx::portable::log_dd(0.0).hi, -inf);
    EXPECT_EQ(trcx::portable::log_dd(-0.0).hi, -inf);
    EXPECT_EQ(trcx::portable::log_dd(inf).hi, inf);
    EXPECT_TRUE(std::isnan(trcx::portable::log_dd(-1.0).hi));
    EXPECT_TRUE(std::isnan(trcx::portable::log_dd(-inf).hi));
    EXPECT_TRUE(std::isnan(trcx::portable::log_dd(std::nan("")).hi));
}

// Arguments as the figures give them (levels times ln 10 / 10, plus up to 3 ln f) and every
// value of a normal result, with tails.
std::vector<dd> exp_arguments()
{
    std::vector<dd> xs;
    for (double x = -669; x <= 709.5; x += 0.37)
        xs.push_back({x, x * 0x1.3p-60});
    for (int i = -200; i <= 200; ++i) { // about 0, where expm1 and the table's first entry meet
        xs.push_back({i * 0x1p-70, 0});
        xs.push_back({i * 0x1p-12, -i * 0x1p-70});
    }
    for (int k = -123000; k <= 131000; k += 997) { // about the reductions' multiples of ln 2 / 128
        const double x = k * (0.693147180559945309417 / 128);
        xs.insert(xs.end(), {{x, 0}, {std::nextafter(x, 0.0), 0}, {std::nextafter(x, 1e9), 0}});
    }
    std::mt19937_64 bits(2);
    std::uniform_real_distribution<double> wide(-669, 709.7);
    for (int i = 0; i < 20000; ++i) {
        const double x = wide(bits);
        xs.push_back({x, std::ldexp(std::uniform_real_distribution<double>(-0.5, 0.5)(bits),
                                    std::ilogb(x) - 52)});
    }
    return xs;
}

TEST(PortableExp, WithinItsBoundOfTheReferenceOverSweepsAndRandomValues)
{
    SKIP_WITHOUT_REFERENCE();
    for (const dd x : exp_arguments()) {
        const dd got = trcx::portable::exp_dd(x);
        const quad exact = q_exp(sum(x));
        ASSERT_LE(magnitude(sum(got) - exact), exact * static_cast<quad>(0x1p-66))
            << std::hexfloat << x.hi << " + " << x.lo;
        ASSERT_LE(std::fabs(got.lo), std::fabs(got.hi) * 0x1p-53) << std::hexfloat << x.hi;
    }
}

TEST(PortableExp, OverflowUnderflowAndNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, expected;
    } cases[] = {
        {709.79, inf}, {710, inf}, {1e300, inf}, {inf, inf}, {-745.3, 0}, {-1e300, 0}, {-inf, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::portable::exp_dd({c.x, 0}).hi, c.expected) << c.x;
    // The largest double's logarithm is about 709.7827: below it a finite value, above it inf.
    EXPECT_TRUE(std::isfinite(trcx::portable::exp_dd({709.782712893383, 0}).hi));
    EXPECT_EQ(trcx::portable::exp_dd({709.7827128933841, 0}).hi, inf);
    // Below the normal range the result fades into the subnormals, and to 0.
    const double tiny = trcx::portable::exp_dd({-740, 0}).hi;
    EXPECT_GT(tiny, 0);
    EXPECT_LT(tiny, std::numeric_limits<double>::min());
    EXPECT_TRUE(std::isnan(trcx::portable::exp_dd({std::nan(""), 0}).hi));
    EXPECT_EQ(trcx::portable::exp_dd({0, 0}).hi, 1.0);
}

TEST(PowerRatioAndDecibels, WithinHalfAnUlpAndASmallBoundOfTheReference)
{
    SKIP_WITHOUT_REFERENCE();
    const quad db_to_ln = q_log(static_cast<quad>(10)) / 10;
    for (double db = -300; db <= 300; db += 0.01) {
        const double got = trcx::portable::power_ratio(db);
        ASSERT_LE(ulps(got, q_exp(db * db_to_ln)), 0.5 + 0x1p-10) << db;
    }
    std::mt19937_64 bits(3);
    for (int i = 0; i < 20000; ++i) {
        // A band's integral, from 1e-30 to 1e10, as the head and tail of a sum.
        const double hi = std::pow(10.0, std::uniform_real_distribution<double>(-30, 10)(bits));
        const dd x{hi, std::ldexp(std::uniform_real_distribution<double>(-0.5, 0.5)(bits),
                                  std::ilogb(hi) - 52)};
        const quad exact = q_log(sum(x)) / db_to_ln;
        if (magnitude(exact) < static_cast<quad>(1e-3)) continue;
        ASSERT_LE(ulps(trcx::portable::decibels(x), exact), 0.5 + 0x1p-10) << std::hexfloat << hi;
    }
    EXPECT_EQ(trcx::portable::decibels({0, 0}), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(trcx::portable::decibels({1, 0}), 0);
}

// The closed form in 113 bits: span times the level at fa as a power, times fa^(weight + 1),
// times (e^u - 1) / u.
quad exact_integral(double fa, double la, double fb, double lb, int weight)
{
    const quad db_to_ln = q_log(static_cast<quad>(10)) / 10;
    const quad span = q_log(static_cast<quad>(fb) / fa);
    const quad u = (static_cast<quad>(lb) - la) * db_to_ln + (weight + 1) * span;
    const quad start = q_exp(la * db_to_ln + (weight + 1) * q_log(static_cast<quad>(fa)));
    return span * start * (u == 0 ? static_cast<quad>(1) : q_expm1(u) / u);
}

struct piece {
    double fa, la, fb, lb;
};

// Pieces as the curves have them, of every width from a step of 2^-40 of the offset to 12
// decades, over levels from -200 dBc/Hz to +20, slopes steep and flat, the ends of the regions
// where the closed form changes its way of working out among them.
std::vector<piece> sweep_of_pieces()
{
    std::vector<piece> pieces;
    const double widths[] = {
        0x1p-40, 1e-9, 1e-6, 0x1p-10 * 0.999, 0x1p-10, 0x1p-10 * 1.001, 1e-3, 1.0 / 400, 0.0625, 1,
        9,       1e3,  1e12};
    const double starts[] = {0.0625, 1, 25, 1e3, 2.5e5, 1e6, 1.23456789e8, 4e10};
    const double levels[] = {-200, -150.28, -120, -80, -3.5, 20};
    for (const double w : widths)
        for (const double fa : starts)
            for (const double la : levels)
                // Slopes in dB a decade, and the rises that put u near 0 and at small_rise.
                for (const double slope : {0.0, -10.0, -30.0, -20.0, -20.000001, 0.02, 200.0}) {
                    const double fb = fa * (1 + w);
                    if (!(fb > fa)) continue;
                    pieces.push_back({fa, la, fb, la + slope * std::log10(1 + w)});
                }
    std::mt19937_64 bits(4);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 20000; ++i) {
        const double fa = std::pow(10.0, -1 + 11 * unit(bits));
        const double fb = fa * (1 + std::pow(10.0, -9 + 11 * unit(bits)));
        const double la = -200 + 220 * unit(bits);
        pieces.push_back({fa, la, fb, la - 40 + 80 * unit(bits) * unit(bits)});
    }
    return pieces;
}

TEST(PowerLawIntegral, WithinThreeQuartersOfAnUlpOfTheExactClosedForm)
{
    SKIP_WITHOUT_REFERENCE();
    // The rounding of the result, half a unit, and the closed form's own 2^-55: 0.625 ulp.
    for (const piece& p : sweep_of_pieces())
        for (const int weight : {0, 2}) {
            const quad exact = exact_integral(p.fa, p.la, p.fb, p.lb, weight);
            // Where the integrand at an end overflows a double, so does the result.
            const quad db_to_ln = q_log(static_cast<quad>(10)) / 10;
            const quad end = q_exp(std::max(p.la, p.lb) * db_to_ln +
                                   (weight + 1) * q_log(static_cast<quad>(p.fb)));
            if (!(exact > 0 && end < static_cast<quad>(DBL_MAX))) continue;
            const double got = trcx::power_law_integral(p.fa, p.la, p.fb, p.lb, weight);
            ASSERT_LE(ulps(got, exact), 0.75) << std::hexfloat << p.fa << ".." << p.fb << " "
                                              << p.la << ".." << p.lb << " weight " << weight;
        }
}

TEST(IntegrateBand, WithinThreeQuartersOfAnUlpOfTheExactSumOfItsPieces)
{
    SKIP_WITHOUT_REFERENCE();
    // A curve of many pieces of every kind, the band cut inside its first and last piece.
    std::mt19937_64 bits(5);
    std::uniform_real_distribution<double> unit(0, 1);
    trcx::noise_curve curve;
    curve.carrier = 1e8;
    double f = 1;
    for (int i = 0; i < 3000; ++i) {
        curve.points.push_back({f, -60 - 0.03 * i + 3 * unit(bits)});
        f *= 1 + (i % 7 == 0 ? 0x1p-12 : 0.01 * unit(bits) + 1e-7);
    }
    const double from = curve.points[10].freq * (1 + 0x1p-20);
    const double to = curve.points[2990].freq * (1 - 0x1p-30);
    const trcx::band_noise got = trcx::integrate_band(curve, from, to);
    ASSERT_TRUE(got.integrated_dbc.ok());
    // The levels at the edges as the band takes them: straight on the pieces the edges cut.
    const auto& p = curve.points;
    const double la = trcx::power_law_level(p[10].freq, p[10].db, p[11].freq, p[11].db, from);
    const double lb = trcx::power_law_level(p[2989].freq, p[2989].db, p[2990].freq, p[2990].db, to);
    for (const int weight : {0, 2}) {
        quad exact = exact_integral(from, la, p[11].freq, p[11].db, weight) +
                     exact_integral(p[2989].freq, p[2989].db, to, lb, weight);
        for (std::size_t i = 11; i < 2989; ++i)
            exact += exact_integral(p[i].freq, p[i].db, p[i + 1].freq, p[i + 1].db, weight);
        // The figure is the square root of twice the integral: within its own rounding, half an
        // ulp, and half the integral's 0.625 (the root halves a relative error), of the exact
        // root, which one Newton step from the double root gives in 113 bits.
        const double figure = weight == 0 ? got.rms_phase_rad.value() : got.residual_fm_hz.value();
        const quad r0 = std::sqrt(static_cast<double>(2 * exact));
        const quad r = (r0 + 2 * exact / r0) / 2;
        EXPECT_LE(ulps(figure, r), 0.85) << "weight " << weight;
        if (weight == 0) {
            const quad dbc = q_log(exact) * 10 / q_log(static_cast<quad>(10));
            EXPECT_LE(ulps(got.integrated_dbc.value(), dbc), 0.75);
        }
    }
}

} // namespace
