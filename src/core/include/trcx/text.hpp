// UTF-8 text and names as bytes: case folded for comparing, shown safely in messages, cut only
// between characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trcx {

// The name with its ASCII letters in lower case, for comparing names where letter case does not
// count: an extension such as ".RES", or a file system that ignores case.
std::string folded_name(std::string name);

// The name as a message shows it: control characters (C0, DEL and C1), the line and paragraph
// separators, the bidirectional marks, embeddings, overrides and isolates, and bytes that do not
// form UTF-8 as \xNN, each byte of them, so that a name never spans two lines, reorders the text
// around it or sends a terminal a control sequence. Other characters, the backslash included,
// stay as they are.
std::string shown_name(std::string_view name);

// The length of the UTF-8 character at the start of `text`, which is not empty (well formed: no
// overlong forms, no surrogates, nothing above U+10FFFF), its code point in `code`; 0 when it
// does not start with one.
std::size_t utf8_length(std::string_view text, char32_t& code);

// Whether `text` is UTF-8 throughout, as utf8_length reads it.
bool is_utf8(std::string_view text);

// The byte offset of every character of `text`, and its size last; a byte that starts no UTF-8
// character is a character of its own.
std::vector<std::size_t> character_starts(std::string_view text);

// The length of the longest start of `text`, at most `limit` bytes, that ends between two UTF-8
// characters.
std::size_t utf8_cut(std::string_view text, std::size_t limit);

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

} // namespace trcx
