// Text a result file stores (the title, device names) is bytes in the code page of the DOS
// machine that wrote it, most often code page 437; files that passed through other tools may
// hold Latin-1. These turn such bytes into UTF-8, for programs and for people.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trcx {

enum class text_encoding { cp437, latin1 };

struct encoding_choice {
    std::optional<text_encoding> encoding;
    std::string refusal; // why the name names no encoding we know; empty when it does
};

// "cp437", "437" and "ibm437" name code page 437; "latin-1", "latin1" and "iso-8859-1" name
// Latin-1; letter case does not count. Any other name is refused, the refusal saying which
// names there are.
encoding_choice encoding_named(std::string_view name);

// "cp437" or "latin-1"
const char* encoding_name(text_encoding encoding);

// The Unicode character a byte stands for. Bytes 0x00-0x1F and 0x7F are the control characters
// of the same code in both encodings, not the pictures a DOS screen showed for some of them.
char32_t code_point(unsigned char byte, text_encoding encoding);

// Control characters: 0x00-0x1F and 0x7F, and in Latin-1 also 0x80-0x9F (C1).
bool is_control(unsigned char byte, text_encoding encoding);

// Every byte as the UTF-8 of its character, control characters and NUL included.
std::string decode_text(std::string_view bytes, text_encoding encoding);

// The text for people: as decode_text, but each control character shown as \xNN of its byte
// (a title's LF as \x0a), so that the text stays on one line and cannot steer a terminal.
// Other characters, the backslash included, stay as they are.
std::string shown_text(std::string_view bytes, text_encoding encoding);

// A stored field's bytes up to its first NUL, or all of them when it has none.
std::string_view stored_string(const char* bytes, std::size_t size);

} // namespace trcx
