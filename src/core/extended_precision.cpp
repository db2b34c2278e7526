#include "trcx/extended_precision.hpp"

#include "binary64.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace trcx {
namespace {

// value = (-1)^negative * significand * 2^exponent; significand has bit 63 set, or is 0 for zero.
struct extended {
    bool negative;
    std::uint64_t significand;
    std::int64_t exponent;
};

// A 128-bit magnitude hi:lo.
struct wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

extended from_double(double d)
{
    const binary64 b = decompose(d);
    if (b.significand == 0) return {b.negative, 0, 0};
    const int shift = std::countl_zero(b.significand);
    return {b.negative, b.significand << shift, b.exponent - shift};
}

// Shifts right by `count`, setting the lowest bit when any 1 bit is shifted out, so that a
// later rounding still sees a nonzero tail far below its round bit.
wide shift_right_jamming(wide w, std::uint64_t count)
{
    if (count == 0) return w;
    bool lost;
    if (count < 64) {
        lost = (w.lo << (64 - count)) != 0;
        w.lo = (w.lo >> count) | (w.hi << (64 - count));
        w.hi >>= count;
    } else if (count < 128) {
        lost = w.lo != 0 || (count > 64 && (w.hi << (128 - count)) != 0);
        w.lo = w.hi >> (count - 64);
        w.hi = 0;
    } else {
        lost = (w.hi | w.lo) != 0;
        w = {0, 0};
    }
    w.lo |= lost ? 1 : 0;
    return w;
}

// Rounds the nonzero magnitude w * 2^exponent, plus a tail below w when `sticky`, to a 64-bit
// significand: 0 = round down; 1 = round up; on an exact half, up only if odd.
inline extended round_to_extended(bool negative, wide w, bool sticky, std::int64_t exponent)
{
    assert((w.hi | w.lo) != 0);
    if (w.hi == 0) {
        w = {w.lo, 0};
        exponent -= 64;
    }
    // Shifting lo right in two steps keeps a shift of 0 defined.
    const int shift = std::countl_zero(w.hi);
    w.hi = (w.hi << shift) | ((w.lo >> 1) >> (63 - shift));
    w.lo <<= shift;
    exponent += 64 - shift;
    if (rounds_up(w.hi, (w.lo >> 63) != 0, (w.lo << 1) != 0 || sticky)) {
        if (++w.hi == 0) {
            w.hi = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return {negative, w.hi, exponent};
}

extended add(extended a, extended b)
{
    if (b.significand == 0) {
        // -0 + -0 is -0; +0 + -0 is +0 when rounding to nearest.
        if (a.significand == 0) a.negative = a.negative && b.negative;
        return a;
    }
    if (a.significand == 0) return b;
    if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand))
        std::swap(a, b);
    // Both as 128-bit integers times 2^(a.exponent - 63): below 2^127, so the sum cannot carry
    // out.
    const wide wa{a.significand >> 1, a.significand << 63};
    const wide wb = shift_right_jamming({b.significand >> 1, b.significand << 63},
                                        static_cast<std::uint64_t>(a.exponent - b.exponent));
    wide sum;
    if (a.negative == b.negative) {
        sum.lo = wa.lo + wb.lo;
        sum.hi = wa.hi + wb.hi + (sum.lo < wa.lo ? 1 : 0);
        assert(sum.hi >= wa.hi); // no carry out of the 128 bits
    } else {
        sum.lo = wa.lo - wb.lo;
        sum.hi = wa.hi - wb.hi - (wa.lo < wb.lo ? 1 : 0);
        // x - x is +0 when rounding to nearest.
        if (sum.hi == 0 && sum.lo == 0) return {false, 0, 0};
    }
    return round_to_extended(a.negative, sum, false, a.exponent - 63);
}

std::uint64_t magnitude(int n)
{
    return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

extended divide(extended a, int divisor)
{
    const bool negative = a.negative != (divisor < 0);
    if (a.significand == 0) return {negative, 0, 0};
    const std::uint64_t d = magnitude(divisor);
    // Each remainder is below d, so shifted by 32 it still fits 64 bits.
    assert(d != 0 && d <= 0x80000000);
    const std::uint64_t hi = a.significand / d;
    std::uint64_t remainder = a.significand % d;
    std::uint64_t lo = 0;
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t part = remainder << 32;
        lo = (lo << 32) | (part / d);
        remainder = part % d;
    }
    return round_to_extended(negative, {hi, lo}, remainder != 0, a.exponent - 64);
}

extended multiply(extended a, int factor)
{
    const bool negative = a.negative != (factor < 0);
    const std::uint64_t f = magnitude(factor);
    if (a.significand == 0 || f == 0) return {negative, 0, 0};
    // Each 32-bit half of the significand times f fits 64 bits.
    assert(f <= 0x80000000);
    const std::uint64_t low = (a.significand & 0xffffffff) * f;
    const std::uint64_t high = (a.significand >> 32) * f;
    wide product{high >> 32, high << 32};
    product.lo += low;
    product.hi += product.lo < low ? 1 : 0;
    return round_to_extended(negative, product, false, a.exponent);
}

// Rounds to the nearest double, ties to even, through the subnormal range and to infinity.
inline double to_double(extended x)
{
    const std::uint64_t sign = x.negative ? std::uint64_t{1} << 63 : 0;
    if (x.significand == 0) return std::bit_cast<double>(sign);
    const std::int64_t top = x.exponent + 63; // x lies in [2^top, 2^(top + 1))
    if (top > 1023) return std::bit_cast<double>(sign | 0x7ff0000000000000);
    // Adding `kept` with its leading bit lets a carry of the rounding step up the exponent, and
    // a subnormal that rounds up become the smallest normal.
    if (top >= -1022) {
        std::uint64_t kept = x.significand >> 11;
        if (rounds_up(kept, x.significand & 0x7ff, 11)) ++kept;
        return std::bit_cast<double>(sign |
                                     ((static_cast<std::uint64_t>(top + 1022) << 52) + kept));
    }
    // A subnormal result drops more than 11 bits; from 65 on, all of it lies below one half.
    const std::int64_t dropped = 11 + (-1022 - top);
    std::uint64_t kept = 0;
    if (dropped <= 64) {
        const auto cut = static_cast<int>(dropped);
        kept = cut == 64 ? 0 : x.significand >> cut;
        const std::uint64_t rest =
            cut == 64 ? x.significand : x.significand & ((std::uint64_t{1} << cut) - 1);
        if (rounds_up(kept, rest, cut)) ++kept;
    }
    return std::bit_cast<double>(sign | kept);
}

// v * 2^shift as a 128-bit magnitude.
wide shifted_left(std::uint64_t v, std::int64_t shift)
{
    assert(shift >= 0 && shift + std::bit_width(v) <= 128);
    if (shift == 0) return {0, v};
    if (shift < 64) return {v >> (64 - shift), v << shift};
    return {v << (shift - 64), 0};
}

} // namespace

double extended_step(double startf, double lastf, int divisor)
{
    if (!std::isfinite(startf) || !std::isfinite(lastf)) return (lastf - startf) / divisor;
    const extended difference = add(from_double(lastf), from_double(-startf));
    if (divisor == 0) {
        if (difference.significand == 0) return std::numeric_limits<double>::quiet_NaN();
        return difference.negative ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    }
    return to_double(divide(difference, divisor));
}

double extended_frequency(double startf, double resol, int bin)
{
    if (!std::isfinite(startf) || !std::isfinite(resol)) return bin * resol + startf;
    return to_double(add(from_double(startf), multiply(from_double(resol), bin)));
}

// The product of a bin below 2^11 and a double's significand fits 64 bits, so bin * resol is
// exact. When startf is zero, or the exponents of the two addends lie close, their sum is exact
// in 128 bits too: the start significand (53 bits) may move up 74 places, the product (64 bits)
// 62, both staying below 2^127. Only the 64-bit and the double rounding remain.
frequency_series::frequency_series(double startf, double resol) : startf_(startf), resol_(resol)
{
    if (!std::isfinite(startf) || !std::isfinite(resol)) return;
    const binary64 s = decompose(startf);
    const binary64 r = decompose(resol);
    if (r.significand == 0) return;
    start_negative_ = s.negative;
    product_negative_ = r.negative;
    resol_significand_ = r.significand;
    if (s.significand == 0) {
        exponent_ = r.exponent;
        exact_ = true;
        return;
    }
    exponent_ = std::min(s.exponent, r.exponent);
    if (s.exponent - exponent_ > 74 || r.exponent - exponent_ > 62) return;
    const wide start = shifted_left(s.significand, s.exponent - exponent_);
    start_hi_ = start.hi;
    start_lo_ = start.lo;
    product_shift_ = static_cast<int>(r.exponent - exponent_);
    exact_ = true;
}

double frequency_series::at(int bin) const
{
    if (!exact_ || bin <= 0 || bin >= 2048) return extended_frequency(startf_, resol_, bin);
    const wide a{start_hi_, start_lo_};
    const wide b =
        shifted_left(resol_significand_ * static_cast<std::uint64_t>(bin), product_shift_);
    if (start_negative_ == product_negative_) {
        wide sum{a.hi + b.hi, a.lo + b.lo};
        sum.hi += sum.lo < a.lo ? 1 : 0;
        return to_double(round_to_extended(product_negative_, sum, false, exponent_));
    }
    const bool a_larger = a.hi > b.hi || (a.hi == b.hi && a.lo >= b.lo);
    const wide& larger = a_larger ? a : b;
    const wide& smaller = a_larger ? b : a;
    const wide difference{larger.hi - smaller.hi - (larger.lo < smaller.lo ? 1 : 0),
                          larger.lo - smaller.lo};
    // x - x is +0 when rounding to nearest.
    if (difference.hi == 0 && difference.lo == 0) return 0.0;
    return to_double(round_to_extended(a_larger ? start_negative_ : product_negative_, difference,
                                       false, exponent_));
}

} // namespace trcx
