// The logarithms and exponentials the noise figures need, worked out here in plain IEEE double
// arithmetic instead of by the C library: each system's log, exp, expm1 and log1p round their own
// way, and the figures are to come out the same to the bit on every one. Values are double-double
// (a head and a tail, the tail at most half a unit in the last place of the head), so that a
// piece of the curve can take the difference of two neighbouring points' values without losing
// the digits that difference keeps.
//
// Every operation must be rounded to double once: no fused multiply-add (-ffp-contract=off) and,
// on 32-bit x86, SSE2 arithmetic instead of the x87's wider registers. A file that includes this
// is compiled so.
#pragma once

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic here must round each operation to double: "
                                    "on 32-bit x86, compile with -msse2 -mfpmath=sse");

namespace trcx::portable {

struct dd {
    double hi;
    double lo;
};

// a + b exactly, as the rounded sum and its error (Knuth).
inline dd two_sum(double a, double b)
{
    const double s = a + b;
    const double b_part = s - a;
    return {s, (a - (s - b_part)) + (b - b_part)};
}

// The same for |a| >= |b| (or a = 0) (Dekker).
inline dd fast_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a times b exactly, as the rounded product and its error (Dekker, with Veltkamp's split: no
// fused multiply-add to lean on). For |a|, |b| below 2^995 and a product above 2^-969.
inline dd two_prod(double a, double b)
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double ca = splitter * a;
    const double a_hi = ca - (ca - a);
    const double a_lo = a - a_hi;
    const double cb = splitter * b;
    const double b_hi = cb - (cb - b);
    const double b_lo = b - b_hi;
    const double p = a * b;
    return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

inline dd add(dd a, dd b)
{
    const dd s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

inline dd sub(dd a, dd b)
{
    return add(a, {-b.hi, -b.lo});
}

// a times b, within 2^-100 of it (relative), for the ranges two_prod takes.
inline dd mul(dd a, dd b)
{
    const dd p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a / b, within 2^-100 of it (relative), b.hi not 0, for the ranges two_prod takes.
inline dd div(dd a, dd b)
{
    const double q = a.hi / b.hi;
    const dd p = two_prod(q, b.hi);
    const double rest = ((a.hi - p.hi) - p.lo + a.lo) - q * b.lo;
    return fast_two_sum(q, rest / b.hi);
}

// ln x for x > 0, within 2^-67 of it (absolute) for every finite x; ln 0 is -inf, ln inf is
// inf, and below 0 or of NaN, NaN (each in hi, lo 0).
dd log_dd(double x);

// e^x, within 2^-66 of it (relative) while it is above 2^-969, where the tail is still a normal
// double (x.hi above -671); inf above the largest double, 0 below the smallest, NaN for NaN.
dd exp_dd(dd x);

// db ln(10) / 10, a level in dB as the natural logarithm of its ratio of powers, within 2^-100
// of it (relative).
dd db_to_ln(double db);

// 10^(db / 10), the ratio of powers of a level in dB, within 0.5 + 2^-10 units in the last
// place.
double power_ratio(double db);

// 10 log10 x in dB, for x = x.hi + x.lo, x.hi > 0, within 0.5 + 2^-10 units in the last place
// where the result is 1e-3 or more from 0; -inf at 0.
double decibels(dd x);

} // namespace trcx::portable
