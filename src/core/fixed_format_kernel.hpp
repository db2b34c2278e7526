// The integer-only kernel of the fixed-point fields, inline so that the translation loop can
// specialise it for its constant widths and precisions: a finite double whose field needs at most
// 18 significant digits and at most 3 decimals is scaled exactly, rounded (ties to even) and
// written right to left. Every other field takes format_fixed_general's path.
#pragma once

#include "binary64.hpp"
#include "trcx/fixed_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trcx::fixed_kernel {

inline constexpr int max_significant_digits = 18;
inline constexpr int max_precision = 3;
inline constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

// Exact in binary64 up to 1e22.
inline constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

inline constexpr auto integer_powers_of_ten = [] {
    std::array<std::uint64_t, max_significant_digits + 1> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Whether the kernel writes this field: at most 3 decimals, and a magnitude below
// 10^(18 - precision), where fixed form needs no more than 18 significant digits. Compared as
// bits, which order non-negative doubles as their values and put infinities and NaNs above.
inline bool handles(double value, int precision)
{
    return precision <= max_precision &&
           (std::bit_cast<std::uint64_t>(value) & ~sign_bit) <
               std::bit_cast<std::uint64_t>(powers_of_ten[max_significant_digits - precision]);
}

// The exact magnitude (given as its bits) times 10^precision, rounded to an integer, ties to
// even.
inline std::uint64_t scaled_and_rounded(std::uint64_t magnitude_bits, int precision)
{
    const binary64 b = decompose(magnitude_bits);
    assert(precision >= 0 && precision <= max_precision);
    // A 53-bit significand times 10^3 stays below 2^63.
    const std::uint64_t scaled = b.significand * integer_powers_of_ten[precision];
    std::uint64_t result;
    if (b.exponent >= 0) {
        result = scaled << b.exponent;
    } else if (b.exponent <= -64) {
        // Shifted out entirely, the value is below one half.
        return 0;
    } else {
        const int shift = -b.exponent;
        const std::uint64_t kept = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        result = kept + (rounds_up(kept, rest, shift) ? 1 : 0);
    }
    // handles() keeps the magnitude below 10^(18 - precision).
    assert(result < integer_powers_of_ten[max_significant_digits]);
    return result;
}

// Digits of n below 10^18, 0 for 0: the bit length times log10(2) gives it or one more.
inline int decimal_digits(std::uint64_t n)
{
    assert(n < integer_powers_of_ten[max_significant_digits]);
    const int estimate = (64 - std::countl_zero(n | 1)) * 1233 >> 12;
    return estimate + 1 - (n < integer_powers_of_ten[estimate] ? 1 : 0);
}

inline void write_pair(char* p, unsigned n)
{
    assert(n < 100);
    std::memcpy(p, digit_pairs + 2 * n, 2);
}

// Writes the digits of n so that they end just before `end`; returns where they start. Below
// 2^32 the divisions by 100 are 32-bit multiplications, about half the work.
inline char* write_digits_before(char* end, std::uint64_t n)
{
    while (n > 0xffffffff) {
        end -= 2;
        write_pair(end, static_cast<unsigned>(n % 100));
        n /= 100;
    }
    auto m = static_cast<std::uint32_t>(n);
    while (m >= 100) {
        end -= 2;
        write_pair(end, m % 100);
        m /= 100;
    }
    if (m >= 10) {
        end -= 2;
        write_pair(end, m);
    } else {
        *--end = static_cast<char>('0' + m);
    }
    return end;
}

// The field of `scaled` / 10^Precision, right-aligned in `width`. A constant precision makes
// each division a multiplication.
template <int Precision>
inline char* format_scaled(char* out, bool negative, std::uint64_t scaled, int width)
{
    const int digits = std::max(decimal_digits(scaled), Precision + 1);
    const int length = (negative ? 1 : 0) + digits + (Precision > 0 ? 1 : 0);
    char* const end = out + std::max(width, length);
    char* p = end;
    if constexpr (Precision > 0) {
        unsigned decimals = static_cast<unsigned>(scaled % integer_powers_of_ten[Precision]);
        scaled /= integer_powers_of_ten[Precision];
        if constexpr (Precision % 2 == 1) {
            *--p = static_cast<char>('0' + decimals % 10);
            decimals /= 10;
        }
        for (int i = 0; i < Precision / 2; ++i, decimals /= 100) {
            p -= 2;
            write_pair(p, decimals % 100);
        }
        *--p = '.';
    }
    p = write_digits_before(p, scaled);
    if (negative) *--p = '-';
    while (p > out)
        *--p = ' ';
    return end;
}

// The field of a value that handles() accepts.
inline char* format(char* out, double value, int width, int precision)
{
    assert(handles(value, precision));
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits & sign_bit) != 0;
    const std::uint64_t scaled = scaled_and_rounded(bits & ~sign_bit, precision);
    switch (precision) {
    case 0:
        return format_scaled<0>(out, negative, scaled, width);
    case 1:
        return format_scaled<1>(out, negative, scaled, width);
    case 2:
        return format_scaled<2>(out, negative, scaled, width);
    default:
        return format_scaled<3>(out, negative, scaled, width);
    }
}

} // namespace trcx::fixed_kernel

namespace trcx {

// format_fixed, inline: the kernel where it handles the value, the general path elsewhere.
inline char* format_fixed_inline(char* out, double value, int width, int precision)
{
    if (fixed_kernel::handles(value, precision))
        return fixed_kernel::format(out, value, width, precision);
    return format_fixed_general(out, value, width, precision);
}

} // namespace trcx
