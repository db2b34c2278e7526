/*
 * Copies the SVG in one pass from left to right, replacing each hexadecimal character reference
 * and leaving the markup between them byte for byte.
 */
#include "plot_svg.hpp"

#include "trcx/text.hpp"

#include <cstdlib>

namespace resdump {

std::string svg_with_plain_text(const std::string& svg)
{
    std::string text;
    text.reserve(svg.size());
    for (std::size_t at = 0; at < svg.size();) {
        const std::size_t ref = svg.find("&#x", at);
        const std::size_t end = ref == std::string::npos ? ref : svg.find(';', ref);
        if (end == std::string::npos) {
            text.append(svg, at, std::string::npos);
            break;
        }
        text.append(svg, at, ref - at);
        const unsigned long c = std::strtoul(svg.c_str() + ref + 3, nullptr, 16);
        // These three stay escaped: "&#x3C;" written as a bare < would open a tag in the middle of
        // a label.
        if (c == '&')
            text += "&amp;";
        else if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else
            trcx::append_utf8(text, c <= 0x10FFFF ? static_cast<char32_t>(c) : U'\uFFFD');
        at = end + 1;
    }
    return text;
}

} // namespace resdump
