// A translation made years ago against the one a file gives today. The old one may end its lines
// as DOS wrote them (CR LF, every LF byte of the text included) or with LF alone; either is
// accepted when used throughout, and a DOS end-of-file byte at its end is told apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace resdump {

// The comparison in full, for auditing: the old text's line ends, where they change, a DOS end
// of file, and the first line whose text differs, cut around the column where it does. Columns
// count characters: a UTF-8 character where the bytes form one, else a byte, as in a DOS code
// page.

enum class line_end { none, lf, crlf };

// "CR LF", "LF", "no line end"
const char* line_end_name(line_end end);

struct line_end_change {
    long line = 0; // the first line, counted from 1, that ends otherwise than the lines before it
    line_end from = line_end::none;
    line_end to = line_end::none;
};

// Lines are quoted up to this many characters: enough to see a difference, never a flood.
inline constexpr std::size_t excerpt_characters = 100;

// A line, or the part of it around a column, cut only between characters.
struct excerpt {
    std::string text;
    bool cut_before = false; // characters before `text` were left out
    bool cut_after = false;  // and after it
};

// "..." where the excerpt was cut, its bytes as shown_line shows them.
std::string shown_excerpt(const excerpt& e);

struct line_difference {
    long line = 0;              // counted from 1
    long column = 0;            // the first character that differs, from 1; 0 when a text ended
    excerpt expected, found;    // the line in today's text and in the old one, without line end
    bool expected_end = false;  // today's text ends before this line
    bool found_end = false;     // the old text does
    bool found_unended = false; // the old text's line is its last and has no line end
    bool cut_short = false;     // the old text ends here, all it holds the start of today's
};

struct translation_comparison {
    line_end ends = line_end::none;             // of the old text's first line that has one
    std::optional<line_end_change> ends_change; // the first line whose end differs from that
    bool dos_eof = false;   // the old text ends with a ^Z byte (0x1A), left out of the comparison
    bool after_eof = false; // and bytes follow that ^Z, as DOS tools leave out too
    std::optional<line_difference> difference; // the first line whose text differs

    // The same text and one kind of line end throughout; a ^Z at its end, if any, allowed.
    bool same() const { return !difference && !ends_change; }
};

// `today` is the translation with LF line ends, its last line ended too. A line of the old text
// ends in CR LF when a CR comes before its LF, except where its text is today's only if it ends
// in LF (a title that ends in CR): that line ends as the line before it does, the first line as
// the line after it.
translation_comparison compare_old_translation(std::string_view today, std::string_view old);

// The line ends as a caller shows them beside "ok" or a difference: "CR LF", "LF",
// "CR LF, ends with ^Z", "CR LF, ends with ^Z and bytes after it", "line ends change from CR LF
// to LF at line 7".
std::string line_ends_summary(const translation_comparison& c);

// The line as a terminal can show it: printable ASCII as it is, other bytes as \r, \t, \xNN.
std::string shown_line(std::string_view line);

} // namespace resdump
