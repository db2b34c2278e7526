// A translation made years ago against the one a file gives today. The old one may end its lines
// as DOS wrote them (CR LF, every LF byte of the text included) or with LF alone; either is
// accepted when used throughout.
#pragma once

#include <string>
#include <string_view>

namespace resdump {

struct text_difference {
    bool same = true;
    long line = 0;              // the first line that differs, counted from 1
    std::string expected;       // that line as today's translation has it, without its line end
    std::string found;          // as the old translation has it
    bool expected_end = false;  // today's text ends before that line
    bool found_end = false;     // the old text does
    bool found_unended = false; // the old text's line is its last and has no line end
};

// `today` is the translation with LF line ends.
text_difference compare_translation(std::string_view today, std::string_view found);

// The line as a terminal can show it: printable ASCII as it is, other bytes as \r, \t, \xNN.
std::string shown_line(std::string_view line);

} // namespace resdump
