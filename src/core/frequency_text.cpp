/*
 * Converts between frequencies and their written form, working on decimal text rather than
 * multiplying or dividing by powers of ten, which could round a second time. parse_frequency
 * strips the unit and prefix from the end, checks the number, then reads it again with the prefix
 * added to its exponent. readable_frequency lets snprintf round to scientific notation and then
 * only moves the decimal point.
 */
#include "trcx/frequency_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trcx {

namespace {

bool ends_with_hz(std::string_view text)
{
    if (text.size() < 2) return false;
    const char h = text[text.size() - 2], z = text[text.size() - 1];
    return (h == 'h' || h == 'H') && (z == 'z' || z == 'Z');
}

int prefix_exponent(char prefix)
{
    switch (prefix) {
    case 'k':
    case 'K':
        return 3;
    case 'M':
        return 6;
    case 'G':
        return 9;
    case 'T':
        return 12;
    }
    // Zero means no prefix: the character stays in the text, so the m of "12m" makes from_chars
    // stop early and the text is refused.
    return 0;
}

} // namespace

std::optional<double> parse_frequency(std::string_view text)
{
    if (ends_with_hz(text)) text.remove_suffix(2);
    int scale = 0;
    if (!text.empty() && (scale = prefix_exponent(text.back())) != 0) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (stop != end || error != std::errc{}) return std::nullopt;
    // Leaving here with zero also keeps the exponent sum below from overflowing on text such as
    // "0e99999999999999999999k".
    if (scale == 0 || value == 0 || !std::isfinite(value)) return value;
    // The prefix joins the decimal exponent, so that the text is rounded once.
    std::string_view mantissa = text;
    long long exponent = scale;
    // An exponent already written is added to the prefix's: "1.5e3k" becomes "1.5e6".
    if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        mantissa = text.substr(0, e);
        exponent += std::strtoll(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
    }
    const std::string scaled = std::string(mantissa) + "e" + std::to_string(exponent);
    // Scaled beyond a double ("1e308k"), or below its least: no frequency to read.
    if (std::from_chars(scaled.data(), scaled.data() + scaled.size(), value).ec != std::errc{})
        return std::nullopt;
    return value;
}

std::string readable_frequency(double hz)
{
    constexpr int digits = 6;
    // Infinity and NaN print without an exponent, so the strchr below would find no 'e'.
    if (!std::isfinite(hz)) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, hz).ptr;
        return std::string(text, end) + " Hz";
    }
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
    // For 250300 the text is "2.50300e+05": exponent 5, group 1, three digits before the point,
    // "250.300". For 0.0625 the count is -1, which puts one zero after "0.".
    const int before_point = engineering ? 1 + exponent - 3 * group : 1;
    std::string number =
        before_point > 0 ? mantissa.substr(0, before_point) + "." + mantissa.substr(before_point)
                         : "0." + std::string(-before_point, '0') + mantissa;
    // The point is always present here, so trimming stops at it and "100.000" keeps its whole
    // zeros.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    if (!engineering) number += e;
    return (hz < 0 ? "-" : "") + number + units[group];
}

} // namespace trcx
