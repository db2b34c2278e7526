/*
 * Turns stored fields and computed numbers into text. three_digits and readable_seconds take the
 * exponent that is left once the value is rounded, work out from it how many digits belong after
 * the point, and let with_decimals print them. Zero and values that are not finite go to shortest
 * instead, as they have no usable exponent. Titles and stored bytes are handed to the core's
 * decoding.
 */
#include "record_text.hpp"

#include "trcx/translation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resdump {

namespace {

// Rounded once, to three digits, and the exponent read after rounding, so that 999.96 gives
// 1000, not 1e+03.
int rounded_exponent(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", std::fabs(v));
    return std::atoi(std::strchr(text, 'e') + 1);
}

} // namespace

std::string shortest(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return {text, result.ptr};
}

std::string with_decimals(double v, int decimals)
{
    // Every digit, however large v is: %f of 1e300 is 301 characters before the point.
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, v)), ' ');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, v);
    return text;
}

std::string three_digits(double v)
{
    if (v == 0 || !std::isfinite(v)) return shortest(v);
    // 12.34 has exponent 1 and gets one decimal, 12.3; 12345.6 has exponent 4, where max holds the
    // count at 0: 12346.
    return with_decimals(v, std::max(0, 2 - rounded_exponent(v)));
}

std::string readable_seconds(double seconds)
{
    static constexpr const char* units[] = {"as", "fs", "ps", "ns", "\u00b5s", "ms", "s"};
    if (seconds == 0 || !std::isfinite(seconds)) return shortest(seconds) + " s";
    const int exponent = rounded_exponent(seconds);
    const int group = static_cast<int>(std::floor(exponent / 3.0));
    if (group < -6 || group > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2e s", seconds);
        return text;
    }
    // 7.12e-12 has exponent -12 and group -4: scaled to 7.12, two decimals, and units[2], ps.
    const double scaled = seconds * std::pow(10.0, -3 * group);
    return with_decimals(scaled, 2 - (exponent - 3 * group)) + " " + units[group + 6];
}

std::string latin1_text(const char* bytes, std::size_t size)
{
    return trcx::decode_text(trcx::stored_string(bytes, size), trcx::text_encoding::latin1);
}

std::string display_title(const trcx::MEASUREMENT& record, trcx::text_encoding encoding)
{
    return trcx::shown_text(trcx::printed_title(record), encoding);
}

std::string date_time(const trcx::TIMEDATE& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.yr, t.mo, t.day, t.hr,
                  t.min, t.sec);
    return text;
}

} // namespace resdump
