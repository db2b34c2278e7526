// Fixed-point number fields as the translation prints them ("%15.3f", "%6.3f", "%11.3f", "%5.2f"):
// rounded from the double's exact binary value, ties to the even digit, whatever the rounding
// mode; at most 18 significant digits, later places printed as 0; a set sign bit always prints
// "-"; infinities and NaNs as "+INF", "-INF", "+NAN", "-NAN"; right-aligned, width a minimum.
#pragma once

#include <cstddef>

namespace trcx {

// Room for any double in any field this module accepts: sign, 309 integer digits, point,
// 17 decimals; widths up to this size.
inline constexpr std::size_t fixed_field_capacity = 384;

// The field without the inline kernel, through std::to_chars; the same text for every value.
char* format_fixed_general(char* out, double value, int width, int precision);

// Writes the field for `value` to `out` (room for fixed_field_capacity characters, no NUL
// written) and returns one past its last character. `precision` is 0 to 17, `width` at most
// fixed_field_capacity. The usual fields are written by an integer kernel, which the
// translation has inline.
char* format_fixed(char* out, double value, int width, int precision);

} // namespace trcx
