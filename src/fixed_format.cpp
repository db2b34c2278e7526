#include "fixed_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace trcx {
namespace {

constexpr int max_significant_digits = 18;

// Exact in binary64 up to 1e22.
constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

constexpr auto integer_powers_of_ten = [] {
    std::array<std::uint64_t, max_significant_digits + 1> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// Up to this precision the field is built in integer arithmetic alone.
constexpr int max_integer_precision = 3;

// The exact value of `magnitude` times 10^precision, rounded to an integer: 0 = round down;
// 1 = round up; on an exact half, up only if odd. For precision <= 3 and magnitude below
// 10^(18 - precision): the significand times 10^precision stays below 2^63, the result below
// 10^18.
std::uint64_t scaled_and_rounded(double magnitude, int precision)
{
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const auto biased = static_cast<int>(bits >> 52);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    const std::uint64_t scaled = significand * integer_powers_of_ten[precision];
    if (exponent >= 0) return scaled << exponent;
    // Shifted out entirely, the value is below one half.
    if (exponent <= -64) return 0;
    const int shift = -exponent;
    const std::uint64_t kept = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Digits of n below 10^18, 0 for 0: the bit length times log10(2) gives it or one more.
int decimal_digits(std::uint64_t n)
{
    const int estimate = (64 - std::countl_zero(n | 1)) * 1233 >> 12;
    return estimate + 1 - (n < integer_powers_of_ten[estimate] ? 1 : 0);
}

void write_pair(char* p, unsigned n)
{
    std::memcpy(p, digit_pairs + 2 * n, 2);
}

// Writes the digits of n so that they end just before `end`; returns where they start.
char* write_digits_before(char* end, std::uint64_t n)
{
    while (n >= 100) {
        end -= 2;
        write_pair(end, static_cast<unsigned>(n % 100));
        n /= 100;
    }
    if (n >= 10) {
        end -= 2;
        write_pair(end, static_cast<unsigned>(n));
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

// The whole field for a finite value whose rounding needs at most 18 significant digits:
// `scaled` is the value times 10^Precision, rounded. Written right to left, in place; a constant
// precision makes each division a multiplication.
template <int Precision>
char* format_scaled(char* out, bool negative, std::uint64_t scaled, int width)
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

char* format_scaled(char* out, bool negative, std::uint64_t scaled, int width, int precision)
{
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

// A magnitude of 10^(18 - precision) or more needs more than 18 significant digits in fixed
// form: it is rounded to 18 significant digits and the places after them print as 0.
char* format_eighteen_digits(char* p, double magnitude, int precision)
{
    char scientific[32];
    auto end = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                             std::chars_format::scientific, max_significant_digits - 1)
                   .ptr;
    // scientific is "d.ddddddddddddddddde+XX"; the exponent is at least 18 - precision >= 1.
    char digits[max_significant_digits];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, max_significant_digits - 1);
    int exponent = 0;
    std::from_chars(scientific + max_significant_digits + 3, end, exponent);

    const int integer_digits = exponent + 1;
    if (integer_digits >= max_significant_digits) {
        p = std::copy(digits, digits + max_significant_digits, p);
        p = std::fill_n(p, integer_digits - max_significant_digits, '0');
        if (precision > 0) {
            *p++ = '.';
            p = std::fill_n(p, precision, '0');
        }
        return p;
    }
    p = std::copy(digits, digits + integer_digits, p);
    *p++ = '.';
    p = std::copy(digits + integer_digits, digits + max_significant_digits, p);
    return std::fill_n(p, precision - (max_significant_digits - integer_digits), '0');
}

} // namespace

char* format_fixed(char* out, double value, int width, int precision)
{
    if (std::isfinite(value) && precision <= max_integer_precision &&
        std::fabs(value) < powers_of_ten[max_significant_digits - precision])
        return format_scaled(out, std::signbit(value),
                             scaled_and_rounded(std::fabs(value), precision), width, precision);

    char text[fixed_field_capacity];
    char* end = text;
    if (std::isnan(value) || std::isinf(value)) {
        *end++ = std::signbit(value) ? '-' : '+';
        end = std::copy_n(std::isnan(value) ? "NAN" : "INF", 3, end);
    } else {
        if (std::signbit(value)) *end++ = '-';
        const double magnitude = std::fabs(value);
        if (magnitude >= powers_of_ten[max_significant_digits - precision])
            end = format_eighteen_digits(end, magnitude, precision);
        else
            end = std::to_chars(end, text + sizeof text, magnitude, std::chars_format::fixed,
                                precision)
                      .ptr;
    }
    const auto length = static_cast<int>(end - text);
    if (length < width) out = std::fill_n(out, width - length, ' ');
    return std::copy(text, end, out);
}

} // namespace trcx
