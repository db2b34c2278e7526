#include "trcx/text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// What a terminal would act on shows as the bytes it is made of; everything else as it is.
TEST(ShownName, ShowsWhatATerminalWouldActOnAsItsBytes)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"SCAN01.RES", "SCAN01.RES"},
        {"a\\b c.RES", "a\\b c.RES"},
        {"caf\xc3\xa9.RES", "caf\xc3\xa9.RES"},
        {"\xe6\xb8\xac.RES", "\xe6\xb8\xac.RES"},
        {"a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
        {"~\x7f\xc2\x80", "~\\x7f\\xc2\\x80"}, // the last printable, DEL, the first C1
        {"\xc2\x85\xc2\x9f\xc2\xa0", "\\xc2\\x85\\xc2\\x9f\xc2\xa0"}, // C1, then a no-break space
        {"BAD\xff.RES", "BAD\\xff.RES"},
        {"\xc3", "\\xc3"},
        {"FILE\xe2\x80\xaeSER.TXT", "FILE\\xe2\\x80\\xaeSER.TXT"}, // U+202E reverses what follows
        {"\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xad\\xe2\\x81\\xa6\\xe2\\x81\\xa9"}, // embeddings, isolates
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"}, // marks
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"}, // line, paragraph
        {"\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5",
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5"}, // next to them
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::shown_name(c.name), c.shown) << c.shown;
}

} // namespace
