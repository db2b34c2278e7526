#include "compare_text.hpp"

#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace resdump {

namespace {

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

namespace {

// A DOS COPY or editor could leave this byte after a text's last line.
constexpr char dos_end_of_file = '\x1a';

// Of the excerpt's characters, about this many come before the column, so that what leads up to
// the difference shows as well as what follows.
constexpr std::size_t excerpt_lead = 40;

std::size_t character_length(std::string_view text, std::size_t at)
{
    char32_t code = 0;
    const std::size_t length = trcx::utf8_length(text.substr(at), code);
    return length == 0 ? 1 : length;
}

long first_different_column(std::string_view expected, std::string_view found)
{
    long column = 1;
    std::size_t at = 0;
    while (at < expected.size() && at < found.size()) {
        const std::size_t length = character_length(expected, at);
        if (character_length(found, at) != length ||
            expected.substr(at, length) != found.substr(at, length))
            break;
        at += length;
        ++column;
    }
    return column;
}

excerpt around(std::string_view line, long column)
{
    const std::vector<std::size_t> starts = trcx::character_starts(line);
    const std::size_t count = starts.size() - 1;
    if (count <= excerpt_characters) return {std::string(line), false, false};
    const std::size_t at = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    const std::size_t last =
        std::min(count, std::max(at, excerpt_lead) - excerpt_lead + excerpt_characters);
    const std::size_t first = last - excerpt_characters;
    return {std::string(line.substr(starts[first], starts[last] - starts[first])), first > 0,
            last < count};
}

// How the next line of `text` ends, read from its bytes alone.
line_end next_line_end(std::string_view text)
{
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return line_end::none;
    return end > 0 && text[end - 1] == '\r' ? line_end::crlf : line_end::lf;
}

} // namespace

const char* line_end_name(line_end end)
{
    switch (end) {
    case line_end::lf:
        return "LF";
    case line_end::crlf:
        return "CR LF";
    case line_end::none:
        break;
    }
    return "no line end";
}

std::string shown_excerpt(const excerpt& e)
{
    return (e.cut_before ? "..." : "") + shown_line(e.text) + (e.cut_after ? "..." : "");
}

translation_comparison compare_old_translation(std::string_view today, std::string_view old)
{
    translation_comparison c;
    if (old.ends_with(dos_end_of_file)) {
        c.dos_eof = true;
        old.remove_suffix(1);
    }
    line_end previous = line_end::none;
    for (long number = 1; !old.empty() || (!today.empty() && !c.difference); ++number) {
        // DOS tools read a text up to a ^Z: one where today's text has ended ends the old text,
        // whatever follows it (the last byte, when a ^Z too, was taken off above).
        if (today.empty() && !c.difference && old.starts_with(dos_end_of_file)) {
            c.dos_eof = true;
            c.after_eof = true;
            break;
        }
        std::string_view expected, found;
        bool expected_ended = false, found_ended = false;
        const bool has_expected = next_line(today, "\n", expected, expected_ended);
        const bool has_found = next_line(old, "\n", found, found_ended);

        line_end end = found_ended ? line_end::lf : line_end::none;
        if (found_ended && found.ends_with('\r')) {
            // Only a title that ends in CR can be read both ways; its neighbours decide.
            const bool text_if_lf = has_expected && found == expected;
            const line_end around_it = previous != line_end::none ? previous : next_line_end(old);
            if (!text_if_lf || around_it == line_end::crlf) {
                end = line_end::crlf;
                found.remove_suffix(1);
            }
        }
        if (end != line_end::none) {
            if (previous == line_end::none)
                c.ends = end;
            else if (end != c.ends && !c.ends_change)
                c.ends_change = line_end_change{number, c.ends, end};
            previous = end;
        }

        if (c.difference && c.ends_change) break;
        if (c.difference) continue;
        const bool unended = has_expected && has_found && !found_ended;
        if (has_expected && has_found && expected == found && !unended) continue;
        line_difference d;
        d.line = number;
        d.expected_end = !has_expected;
        d.found_end = !has_found;
        d.found_unended = unended;
        d.cut_short = (has_expected && !has_found) || (unended && expected.starts_with(found));
        d.column = has_expected && has_found ? first_different_column(expected, found) : 0;
        d.expected = around(expected, d.column);
        d.found = around(found, d.column);
        c.difference = d;
    }
    return c;
}

std::string line_ends_summary(const translation_comparison& c)
{
    std::string summary = c.ends_change ? std::string("line ends change from ") +
                                              line_end_name(c.ends_change->from) + " to " +
                                              line_end_name(c.ends_change->to) + " at line " +
                                              std::to_string(c.ends_change->line)
                                        : line_end_name(c.ends);
    if (c.dos_eof) summary += c.after_eof ? ", ends with ^Z and bytes after it" : ", ends with ^Z";
    return summary;
}

} // namespace resdump
