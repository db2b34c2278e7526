#include "portable_math.hpp"

#include "portable_math_tables.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trcx::portable {
namespace {

namespace t = portable_tables;

constexpr double infinity = std::numeric_limits<double>::infinity();

// 2^e for -1022 <= e <= 1023, from its bits: exact.
double two_to(int e)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// x 2^e, in two steps where 2^e is no normal double; the result rounded once while normal.
dd scaled(dd x, int e)
{
    if (e >= -1022 && e <= 1023) return {x.hi * two_to(e), x.lo * two_to(e)};
    const int half = e / 2;
    return {x.hi * two_to(half) * two_to(e - half), x.lo * two_to(half) * two_to(e - half)};
}

} // namespace

// Reduced by the exponent and by a table of 128 reciprocals, to log1p of an r below 2^-8 in
// magnitude, its series to r^8 (the next term is below 2^-75). The table's values are exact
// sums of heads and tails to 2^-106 of them; what is left is the rounding of the series past
// its first term, about 3 ulp of r^2 / 2 <= 2^-17: 2^-68.
dd log_dd(double x)
{
    if (!(x > 0)) return {x == 0 ? -infinity : std::numeric_limits<double>::quiet_NaN(), 0};
    if (x == infinity) return {infinity, 0};
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int e = 0;
    if ((bits >> 52) == 0) { // subnormal: made normal, exactly
        bits = std::bit_cast<std::uint64_t>(x * 0x1p54);
        e = -54;
    }
    e += static_cast<int>(bits >> 52) - 1023;
    const int j = static_cast<int>((bits >> 45) & 127);
    const double m = std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) |
                                           (std::uint64_t{1023} << 52)); // in [1, 2)
    const dd p = two_prod(m, t::reciprocal[j]);
    const dd r = two_sum(p.hi - 1, p.lo); // p.hi - 1 is exact: p.hi lies within 2^-7 of 1
    const double rh = r.hi;
    const double series =
        rh * rh *
        (-0.5 + rh * (1.0 / 3 +
                      rh * (-0.25 + rh * (0.2 + rh * (-1.0 / 6 + rh * (1.0 / 7 - rh * 0.125))))));
    const double below = r.lo - rh * r.lo + series; // log1p(rh + lo) = log1p(rh) + lo / (1 + rh)
    const double k = e;
    const dd a = two_sum(k * t::ln2_head, t::minus_log_reciprocal[j][0]); // k ln2_head is exact
    const dd b = two_sum(a.hi, rh);
    return two_sum(b.hi, a.lo + b.lo + (k * t::ln2_tail + t::minus_log_reciprocal[j][1] + below));
}

// Reduced by multiples of ln 2 / 128, to expm1 of an r within ln 2 / 256 of 0, its series to r^6
// (the next term is below 2^-72 of it), and a table of 2^(j / 128). The rounding of the series
// past its first term is about 3 ulp of r^2 / 2 <= 2^-18: 2^-69 of the result.
dd exp_dd(dd x)
{
    const double xh = x.hi;
    if (xh != xh) return {xh, 0};
    if (xh > 709.79) return {infinity, 0};
    if (xh < -745.2) return {0, 0};
    const double kd = std::floor(xh * t::steps_per_ln + 0.5);
    const int k = static_cast<int>(kd);
    // kd step_1 and kd step_2 are exact (35 bits each, |k| < 2^18), and so is xh - kd step_1.
    const dd s = two_sum(xh - kd * t::step_1, -kd * t::step_2);
    const dd r = fast_two_sum(s.hi, s.lo + (x.lo - kd * t::step_3));
    const double rh = r.hi;
    const double series =
        rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720)))));
    const double below = r.lo + rh * r.lo + series; // expm1(r) = rh + below
    const double* power = t::power_of_two[k & 127];
    const dd p = two_prod(power[0], rh);
    const dd sum = two_sum(power[0], p.hi);
    const double rest = sum.lo + p.lo + power[0] * below + power[1] + power[1] * (rh + below);
    return scaled(fast_two_sum(sum.hi, rest), k >> 7);
}

dd db_to_ln(double db)
{
    const dd p = two_prod(db, t::db_to_ln_head);
    return fast_two_sum(p.hi, p.lo + db * t::db_to_ln_tail);
}

double power_ratio(double db)
{
    return exp_dd(db_to_ln(db)).hi;
}

double decibels(dd x)
{
    if (!(x.hi > 0 && x.hi < infinity)) return 10 * log_dd(x.hi).hi;
    // ln(hi + lo) = ln hi + lo / hi, to within (lo / hi)^2 / 2 <= 2^-107.
    const dd ln = add(log_dd(x.hi), {x.lo / x.hi, 0});
    return mul(ln, {t::ln_to_db_head, t::ln_to_db_tail}).hi;
}

} // namespace trcx::portable
