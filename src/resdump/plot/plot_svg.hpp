// PLplot's SVG driver writes every character of text as a character reference ("&#x48;"):
// written as themselves, the labels can be read and searched.
#pragma once

#include <string>

namespace resdump {

// The SVG with each "&#xHEX;" reference written as its character in UTF-8; <, > and & as the
// entities XML needs, a code point beyond Unicode as U+FFFD.
std::string svg_with_plain_text(const std::string& svg);

} // namespace resdump
