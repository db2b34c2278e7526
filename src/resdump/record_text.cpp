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

std::string readable_frequency(double hz)
{
    constexpr int digits = 6;
    if (!std::isfinite(hz)) return shortest(hz) + " Hz";
    if (hz == 0) return "0 Hz";
    // Rounded once, to the digits shown, and the prefix chosen after rounding: 999999.7 Hz
    // reads "1 MHz", not "1000 kHz".
    char text[32];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(hz));
    const char* e = std::strchr(text, 'e');
    const int exponent = std::atoi(e + 1);
    const std::string mantissa =
        std::string(1, text[0]) + std::string(text + 2, static_cast<std::size_t>(e - text - 2));
    const bool engineering = exponent >= -3 && exponent < 12;
    static constexpr const char* units[] = {" Hz", " kHz", " MHz", " GHz"};
    const int group = engineering && exponent > 0 ? exponent / 3 : 0;
    const int before_point = engineering ? 1 + exponent - 3 * group : 1;
    std::string number =
        before_point > 0 ? mantissa.substr(0, before_point) + "." + mantissa.substr(before_point)
                         : "0." + std::string(-before_point, '0') + mantissa;
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    if (!engineering) number += e;
    return (hz < 0 ? "-" : "") + number + units[group];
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
