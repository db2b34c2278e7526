// The SVG driver's character references written as the characters themselves.

#include "plot/plot_svg.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks that hexadecimal character references turn into UTF-8 text while the markup stays valid.
TEST(PlotSvg, CharacterReferencesBecomeText)
{
    // The characters <, & and > become named references, since bare ones would break the XML.
    // 0x110000 lies past the last Unicode code point and gives U+FFFD. Decimal and unended
    // references pass through unchanged.
    const struct {
        std::string drawn, written;
    } cases[] = {
        {"<text>&#x50;&#x52;</text>", "<text>PR</text>"},
        {"&#x3c;&#x26;&#x3e;", "&lt;&amp;&gt;"},
        {"&#xdc;&#xb0;", "\xc3\x9c\xc2\xb0"},
        {"&#x65e5;", "\xe6\x97\xa5"},
        {"&#x1F600;", "\xf0\x9f\x98\x80"},
        {"&#x110000;", "\xef\xbf\xbd"},
        {"a&#x41;b&#x42;c", "aAbBc"},
        {"kept &amp; &#65; as they are", "kept &amp; &#65; as they are"},
        {"unended &#x41", "unended &#x41"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::svg_with_plain_text(c.drawn), c.written) << c.drawn;
}

} // namespace
