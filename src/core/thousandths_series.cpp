#include "thousandths_series.hpp"

#include "binary64.hpp"
#include "fixed_format_kernel.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace trcx {
namespace {

// A 128-bit integer in two's complement.
struct wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

wide shifted_left(std::uint64_t v, int shift)
{
    assert(shift >= 0 && shift < 128);
    if (shift == 0) return {0, v};
    if (shift < 64) return {v >> (64 - shift), v << shift};
    return {v << (shift - 64), 0};
}

// Modulo 2^128.
wide shifted_left(wide w, int shift)
{
    assert(shift >= 0 && shift < 64);
    if (shift == 0) return w;
    return {(w.hi << shift) | (w.lo >> (64 - shift)), w.lo << shift};
}

// Arithmetic: a negative number stays negative.
wide shifted_right(wide w, int shift)
{
    assert(shift >= 0 && shift < 64);
    if (shift == 0) return w;
    return {static_cast<std::uint64_t>(static_cast<std::int64_t>(w.hi) >> shift),
            (w.lo >> shift) | (w.hi << (64 - shift))};
}

wide negated_if(wide w, bool negate)
{
    if (!negate) return w;
    return {~w.hi + (w.lo == 0 ? 1 : 0), std::uint64_t{0} - w.lo};
}

wide plus(wide a, wide b)
{
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

bool is_negative(wide w)
{
    return (w.hi >> 63) != 0;
}

wide magnitude(wide w)
{
    return negated_if(w, is_negative(w));
}

int bit_width(wide w)
{
    return w.hi != 0 ? 128 - std::countl_zero(w.hi) : 64 - std::countl_zero(w.lo);
}

int trailing_zeros(wide w)
{
    return w.lo != 0 ? std::countr_zero(w.lo) : 64 + std::countr_zero(w.hi);
}

// The magnitude of a double that fixed_kernel handles, in thousandths as its field rounds it.
std::uint64_t thousandths(double frequency)
{
    return fixed_kernel::scaled_and_rounded(
        std::bit_cast<std::uint64_t>(frequency) & ~fixed_kernel::sign_bit, 3);
}

// Modulo 2^128, which for two's complement is the signed product.
wide times_1000(wide w)
{
    const std::uint64_t low = (w.lo & 0xffffffff) * 1000;
    const std::uint64_t high = (w.lo >> 32) * 1000;
    const std::uint64_t lo = low + (high << 32);
    return {w.hi * 1000 + (high >> 32) + (lo < low ? 1 : 0), lo};
}

// The start significand moves up at most 63 places and a product (below 2^63) at most 53, so
// that every sum stays below 2^117 in magnitude, and 1000 times it below 2^127.
constexpr int widest_start_shift = 63;
constexpr int widest_step_shift = 53;
// Below 2^-120 every frequency prints as 0.000; the fraction bits of the cut then still lie in
// the sum's 128.
constexpr int deepest_point = 120;
// The double differs from the exact sum by less than 2^(width - 53) of its last place; 1000
// times that, in 2^-64 of a thousandth, must stay well below one half for the cut to be worth
// making.
constexpr int widest_slack = 61;

} // namespace

std::optional<thousandths_series> thousandths_series::covering(double startf, double resol,
                                                               int first_bin, int last_bin)
{
    if (!std::isfinite(startf) || !std::isfinite(resol)) return std::nullopt;
    if (first_bin < 0 || first_bin > last_bin || last_bin > 1023) return std::nullopt;
    const binary64 s = decompose(startf);
    const binary64 r = decompose(resol);
    if (s.significand == 0 && r.significand == 0) return std::nullopt;
    // -0 + -0 is the one zero printed with its sign.
    if (first_bin == 0 && s.significand == 0 && s.negative && r.negative) return std::nullopt;
    int exponent = s.significand == 0   ? r.exponent
                   : r.significand == 0 ? s.exponent
                                        : std::min(s.exponent, r.exponent);
    if (exponent > -1) return std::nullopt;
    const int start_shift = s.significand == 0 ? 0 : s.exponent - exponent;
    const int step_shift = r.significand == 0 ? 0 : r.exponent - exponent;
    if (start_shift > widest_start_shift || step_shift > widest_step_shift) return std::nullopt;
    // The frequencies are monotonic in the bin, so the two ends bound them all.
    thousandths_series series(startf, resol);
    const double first_frequency = series.frequencies_.at(first_bin);
    const double last_frequency = series.frequencies_.at(last_bin);
    if (!fixed_kernel::handles(first_frequency, 3) || !fixed_kernel::handles(last_frequency, 3))
        return std::nullopt;

    const wide start = negated_if(shifted_left(s.significand, start_shift), s.negative);
    wide step = negated_if(shifted_left(r.significand, step_shift), r.negative);
    auto sum_at = [&](int bin) {
        return plus(start, negated_if(shifted_left(r.significand * static_cast<std::uint64_t>(bin),
                                                   step_shift),
                                      r.negative));
    };
    wide first = sum_at(first_bin);
    const wide last = sum_at(last_bin);
    // Trailing zeros common to the start and the step say nothing of the rounding: without them
    // a sum of 53 bits or less is its double exactly. The point stays a place at least above the
    // last bit.
    int zeros = -1 - exponent;
    if (s.significand != 0) zeros = std::min(zeros, trailing_zeros(magnitude(start)));
    if (r.significand != 0) zeros = std::min(zeros, trailing_zeros(magnitude(step)));
    zeros = std::min(zeros, 63);
    exponent += zeros;
    first = shifted_right(first, zeros);
    step = shifted_right(step, zeros);
    const int point = -exponent;
    if (point > deepest_point) return std::nullopt;
    const int width =
        std::max(bit_width(magnitude(first)), bit_width(magnitude(shifted_right(last, zeros))));
    if (width > 53) {
        const int slack = width + 22 - point;
        if (slack > widest_slack) return std::nullopt;
        series.slack_ = slack < 0 ? 1 : std::uint64_t{1} << slack;
    }

    const bool first_negative = is_negative(first);
    const bool last_negative = is_negative(last);
    series.signs_ = !first_negative && !last_negative ? signs::positive
                    : first_negative && last_negative ? signs::negative
                                                      : signs::mixed;
    if (series.signs_ == signs::negative) {
        first = negated_if(first, true);
        step = negated_if(step, true);
    }
    series.largest_ = std::max(thousandths(first_frequency), thousandths(last_frequency));

    // With the point at bit 64, the cut is the two words of the sum as they are. Every sum
    // covered stays below 10^18 * 2^64 so moved; a step may wrap only past the last bin.
    const int up = point < 64 ? 64 - point : 0;
    const wide thousandths = shifted_left(times_1000(first), up);
    const wide thousandths_step = shifted_left(times_1000(step), up);
    series.bin_ = first_bin;
    series.sum_hi_ = thousandths.hi;
    series.sum_lo_ = thousandths.lo;
    series.step_hi_ = thousandths_step.hi;
    series.step_lo_ = thousandths_step.lo;
    series.point_ = point;
    return series;
}

std::uint64_t thousandths_series::exact_value(int bin) const
{
    const double frequency = frequencies_.at(bin);
    return thousandths(frequency) | (std::bit_cast<std::uint64_t>(frequency) & negative);
}

template <bool PointInHighWord, thousandths_series::signs Signs>
void thousandths_series::take_cut(std::uint64_t* out, int count)
{
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    wide sum{sum_hi_, sum_lo_};
    const wide step{step_hi_, step_lo_};
    const std::uint64_t slack = slack_;
    const int low_shift = point_ - 64;
    for (int i = 0; i < count; ++i, sum = plus(sum, step)) {
        std::uint64_t sign = Signs == signs::negative ? ~std::uint64_t{0} : 0;
        std::uint64_t lo = sum.lo;
        std::uint64_t hi = sum.hi;
        if constexpr (Signs == signs::mixed) {
            sign = std::uint64_t{0} - (hi >> 63);
            lo = (lo ^ sign) - sign;
            hi = (hi ^ sign) + (lo == 0 ? sign & 1 : 0);
        }
        std::uint64_t whole;
        std::uint64_t fraction; // its top 64 bits
        if constexpr (PointInHighWord) {
            whole = hi >> low_shift;
            fraction = ((hi << 1) << (63 - low_shift)) | (lo >> low_shift);
        } else {
            whole = hi;
            fraction = lo;
        }
        std::uint64_t value = whole + (fraction >> 63);
        if (fraction - half + slack <= 2 * slack) {
            // With no slack the cut is exact: a sum of 53 bits or less whose point lies above
            // bit 64 is below 2^-11, and never near one half.
            if (slack == 0)
                value = whole + (whole & 1);
            else
                value = exact_value(bin_ + i) & ~negative;
        }
        out[i] = value | (sign & negative);
    }
    bin_ += count;
    sum_hi_ = sum.hi;
    sum_lo_ = sum.lo;
}

void thousandths_series::take(std::uint64_t* out, int count)
{
    const bool high = point_ > 64;
    switch (signs_) {
    case signs::positive:
        return high ? take_cut<true, signs::positive>(out, count)
                    : take_cut<false, signs::positive>(out, count);
    case signs::negative:
        return high ? take_cut<true, signs::negative>(out, count)
                    : take_cut<false, signs::negative>(out, count);
    case signs::mixed:
        break;
    }
    return high ? take_cut<true, signs::mixed>(out, count)
                : take_cut<false, signs::mixed>(out, count);
}

} // namespace trcx
