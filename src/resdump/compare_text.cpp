#include "compare_text.hpp"

#include <cstdio>

namespace resdump {

namespace {

std::string with_crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The text's next line without its end, and whether it had one; false at the end of the text.
bool next_line(std::string_view& text, std::string_view line_end, std::string_view& line,
               bool& ended)
{
    if (text.empty()) return false;
    const std::size_t end = text.find(line_end);
    ended = end != std::string_view::npos;
    line = text.substr(0, end);
    text.remove_prefix(ended ? end + line_end.size() : text.size());
    return true;
}

} // namespace

text_difference compare_translation(std::string_view today, std::string_view found)
{
    if (found == today) return {};
    const std::string dos = with_crlf(today);
    if (found == dos) return {};

    // Differences are shown in the line ends the old text mostly uses.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i] != '\n') continue;
        ++lf;
        if (i > 0 && found[i - 1] == '\r') ++crlf;
    }
    const bool use_crlf = lf > 0 && 2 * crlf > lf;
    std::string_view expected_text = use_crlf ? std::string_view(dos) : today;
    const std::string_view line_end = use_crlf ? "\r\n" : "\n";

    text_difference d;
    d.same = false;
    for (d.line = 1;; ++d.line) {
        std::string_view e, f;
        bool e_ended = true, f_ended = true;
        d.expected_end = !next_line(expected_text, line_end, e, e_ended);
        d.found_end = !next_line(found, line_end, f, f_ended);
        d.found_unended = !f_ended;
        if (d.expected_end || d.found_end || e != f || e_ended != f_ended) {
            d.expected = e;
            d.found = f;
            return d;
        }
    }
}

std::string shown_line(std::string_view line)
{
    std::string out;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u >= 0x20 && u < 0x7f)
            out.push_back(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

} // namespace resdump
