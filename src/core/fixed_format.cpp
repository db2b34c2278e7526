/*
 * Writes a double as right-aligned fixed-point text. format_fixed tries the integer kernel first,
 * and format_fixed_general takes the values it does not handle: infinities, NaNs, more than 3
 * decimals, or more than 18 significant digits. Both return the end of the text and add no
 * terminator.
 */
#include "trcx/fixed_format.hpp"

#include "fixed_format_kernel.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace trcx {
namespace {

using fixed_kernel::max_significant_digits;
using fixed_kernel::powers_of_ten;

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
    // The point at index 1 is skipped, so digits holds 18 bare digits.
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, max_significant_digits - 1);
    int exponent = 0;
    // Starts past the exponent's sign, as from_chars does not accept a plus.
    std::from_chars(scientific + max_significant_digits + 3, end, exponent);

    const int integer_digits = exponent + 1;
    // With 1e20 and precision 2, the 21 integer digits are the 18 kept ones and 3 zeros, then
    // ".00".
    if (integer_digits >= max_significant_digits) {
        p = std::copy(digits, digits + max_significant_digits, p);
        p = std::fill_n(p, integer_digits - max_significant_digits, '0');
        if (precision > 0) {
            *p++ = '.';
            p = std::fill_n(p, precision, '0');
        }
        return p;
    }
    // With 1234567890123456.5 and precision 3, 16 digits go before the point, 2 after it and one
    // zero fills up: 1234567890123456.500.
    p = std::copy(digits, digits + integer_digits, p);
    *p++ = '.';
    p = std::copy(digits + integer_digits, digits + max_significant_digits, p);
    return std::fill_n(p, precision - (max_significant_digits - integer_digits), '0');
}

} // namespace

char* format_fixed_general(char* out, double value, int width, int precision)
{
    assert(precision >= 0 && precision <= 17);
    assert(width >= 0 && static_cast<std::size_t>(width) <= fixed_field_capacity);
    char text[fixed_field_capacity];
    char* end = text;
    if (std::isnan(value) || std::isinf(value)) {
        *end++ = std::signbit(value) ? '-' : '+';
        end = std::copy_n(std::isnan(value) ? "NAN" : "INF", 3, end);
    } else {
        if (std::signbit(value)) *end++ = '-';
        const double magnitude = std::fabs(value);
        // A precision of at most 17 keeps the index between 1 and 18.
        if (magnitude >= powers_of_ten[max_significant_digits - precision])
            end = format_eighteen_digits(end, magnitude, precision);
        else
            end = std::to_chars(end, text + sizeof text, magnitude, std::chars_format::fixed,
                                precision)
                      .ptr;
    }
    const auto length = static_cast<int>(end - text);
    // The width is a minimum: longer text is written whole, so out needs room for the larger of
    // the two.
    if (length < width) out = std::fill_n(out, width - length, ' ');
    return std::copy(text, end, out);
}

char* format_fixed(char* out, double value, int width, int precision)
{
    return format_fixed_inline(out, value, width, precision);
}

} // namespace trcx
