/*
 * Checks the conversion of single-byte text in code page 437 or Latin-1 to UTF-8, its escaped form
 * for display, the lookup of an encoding by name, and the cut of a fixed-width field at its first
 * NUL. Two sweeps over all 256 bytes compare code_point and decode_text with expectations that do
 * not come from the library, reading the UTF-8 back with a decoder written here. The shown_text
 * sweep then uses decode_text as its reference for ordinary characters, so its result rests on
 * those two sweeps.
 */
#include "trcx/code_page.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using trcx::text_encoding;

// Python's own cp437 codec, not ours, made this list of the characters of bytes 0x80 to 0xFF:
//   python3 -c "print([ord(bytes([b]).decode('cp437')) for b in range(128,256)])"
// printed in hex.
constexpr char32_t python_cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The code points of UTF-8 text, read here without the library's help; U+FFFD marks a byte that
// does not belong.
std::vector<char32_t> code_points(const std::string& utf8)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Where char is signed, a byte from 0x80 up would be negative without the cast and pass
        // for a one-byte character.
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three.
        // Three bytes reach U+FFFF, enough for both encodings, whose highest character is U+25A0.
        // A continuation byte or a four-byte lead gives 0.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 0;
        if (length == 0 || i + length > utf8.size()) {
            // Covers a sequence cut off by the end of the text too. Only one byte is skipped, so
            // reading resumes at the very next one.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte; each further byte then adds six bits. C3 87
        // gives 3, then 3 << 6 | 7 = 0xC7.
        char32_t c = length == 1 ? b : b & (length == 2 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string byte(int b)
{
    // Built from a count and a character, so that byte 0 gives a string of length 1 and not an
    // empty one.
    return std::string(1, static_cast<char>(b));
}

TEST(CodePage437, EveryByteIsTheCharacterPythonsCodecGives)
{
    for (int b = 0; b < 256; ++b) {
        // Below 128 the character has the byte's own number, control codes included. The table
        // starts at byte 0x80, so byte 0x9b (155) reads entry 27, U+00A2.
        const char32_t expected = b < 128 ? static_cast<char32_t>(b) : python_cp437_upper[b - 128];
        SCOPED_TRACE(b);
        EXPECT_EQ(trcx::code_point(static_cast<unsigned char>(b), text_encoding::cp437), expected);
        EXPECT_EQ(code_points(trcx::decode_text(byte(b), text_encoding::cp437)),
                  std::vector<char32_t>{expected});
    }
}

TEST(Latin1, EveryByteIsTheCharacterOfTheSameNumber)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(trcx::code_point(static_cast<unsigned char>(b), text_encoding::latin1),
                  static_cast<char32_t>(b));
        EXPECT_EQ(code_points(trcx::decode_text(byte(b), text_encoding::latin1)),
                  std::vector<char32_t>{static_cast<char32_t>(b)});
    }
}

TEST(DecodeText, TitlesAndNamesAsTheyWereTyped)
{
    const struct {
        std::string bytes;
        text_encoding encoding;
        std::string text;
    } cases[] = {
        // Octal escapes where a letter follows, which a hex escape would take as a digit.
        {"PR\201FLING \224L 25\370C", text_encoding::cp437, "PR\u00fcFLING \u00f6L 25\u00b0C"},
        {"PR\232FLING \231L 25\370C", text_encoding::cp437, "PR\u00dcFLING \u00d6L 25\u00b0C"},
        {"STRA\341E", text_encoding::cp437, "STRA\u00dfE"},
        {"\xc9\xcd\xbb", text_encoding::cp437, "\u2554\u2550\u2557"},
        {"10\346s \361 1 dB", text_encoding::cp437, "10\u00b5s \u00b1 1 dB"},
        {"K\xf6ln 25\260C", text_encoding::latin1, "K\u00f6ln 25\u00b0C"},
        {"LINE 1\nLINE 2\a", text_encoding::cp437, "LINE 1\nLINE 2\a"},
        {std::string("A\0B", 3), text_encoding::latin1, std::string("A\0B", 3)},
        {"", text_encoding::cp437, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::decode_text(c.bytes, c.encoding), c.text) << c.bytes;
}

TEST(ShownText, ControlCharactersAreEscapedNeverRaw)
{
    // Whether a byte is escaped depends on the encoding: 0x9b is the cent sign in code page 437
    // but a control character in Latin-1. A backslash in the bytes stays single, as in C:\DATA, so
    // shown text cannot always be turned back into the bytes it came from.
    const struct {
        std::string bytes;
        text_encoding encoding;
        std::string shown;
    } cases[] = {
        {"PHASE NOISE\n10 MHZ", text_encoding::cp437, "PHASE NOISE\\x0a10 MHZ"},
        {"BEEP\a", text_encoding::cp437, "BEEP\\x07"},
        {"\x1b[2J\r\t\x7f", text_encoding::latin1, "\\x1b[2J\\x0d\\x09\\x7f"},
        {std::string("\0", 1), text_encoding::cp437, "\\x00"},
        {"C:\\DATA \x9b", text_encoding::cp437, "C:\\DATA \u00a2"},
        {"C:\\DATA \x9b", text_encoding::latin1, "C:\\DATA \\x9b"},
        {"PR\201FLING\n\224L", text_encoding::cp437, "PR\u00fcFLING\\x0a\u00f6L"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::shown_text(c.bytes, c.encoding), c.shown) << c.bytes;
}

TEST(ShownText, EachByteEscapedExactlyWhenItIsAControlCharacter)
{
    for (const text_encoding encoding : {text_encoding::cp437, text_encoding::latin1}) {
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(b);
            // 0x80 to 0x9f are control characters in Latin-1 only; code page 437 has letters and
            // signs there.
            const bool control = b < 0x20 || b == 0x7f ||
                                 (encoding == text_encoding::latin1 && b >= 0x80 && b < 0xa0);
            EXPECT_EQ(trcx::is_control(static_cast<unsigned char>(b), encoding), control);
            char escaped[8];
            // Two lower-case digits with a leading zero, so byte 7 is \x07. With the NUL that
            // takes 5 of the 8 places.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
            EXPECT_EQ(trcx::shown_text(byte(b), encoding),
                      control ? std::string(escaped) : trcx::decode_text(byte(b), encoding));
        }
    }
}

TEST(EncodingNamed, TheNamesOfEachEncodingInAnyLetterCase)
{
    const struct {
        const char* name;
        text_encoding encoding;
    } known[] = {
        {"cp437", text_encoding::cp437},       {"CP437", text_encoding::cp437},
        {"437", text_encoding::cp437},         {"ibm437", text_encoding::cp437},
        {"IBM437", text_encoding::cp437},      {"Ibm437", text_encoding::cp437},
        {"latin-1", text_encoding::latin1},    {"Latin-1", text_encoding::latin1},
        {"latin1", text_encoding::latin1},     {"LATIN1", text_encoding::latin1},
        {"iso-8859-1", text_encoding::latin1}, {"ISO-8859-1", text_encoding::latin1},
    };
    for (const auto& k : known) {
        const trcx::encoding_choice c = trcx::encoding_named(k.name);
        // Must hold before the optional is dereferenced on the next line. A known name also leaves
        // the refusal empty.
        ASSERT_TRUE(c.encoding.has_value()) << k.name;
        EXPECT_EQ(*c.encoding, k.encoding) << k.name;
        EXPECT_EQ(c.refusal, "") << k.name;
    }
    EXPECT_STREQ(trcx::encoding_name(text_encoding::cp437), "cp437");
    EXPECT_STREQ(trcx::encoding_name(text_encoding::latin1), "latin-1");
}

TEST(EncodingNamed, OtherNamesAreRefusedWithTheNamesThereAre)
{
    // The whole name has to match: a space inside or after it, or a missing hyphen as in
    // iso8859-1, is refused, and nothing is trimmed.
    const struct {
        std::string name, shown;
    } unknown[] = {
        {"", ""},
        {"cp850", "cp850"},
        {"utf-8", "utf-8"},
        {"latin-2", "latin-2"},
        {"cp 437", "cp 437"},
        {"437 ", "437 "},
        {"iso8859-1", "iso8859-1"},
        {"cp437\n", "cp437\\x0a"},
        {"\x1b]0;x\a", "\\x1b]0;x\\x07"},
    };
    for (const auto& u : unknown) {
        const trcx::encoding_choice c = trcx::encoding_named(u.name);
        EXPECT_FALSE(c.encoding.has_value()) << u.name;
        // The name is quoted in its shown form, so an escape sequence typed as a name is printed
        // as text and does not act on the terminal.
        EXPECT_EQ(c.refusal, "unknown text encoding \"" + u.shown +
                                 "\": cp437 (also 437, ibm437) or latin-1 (also latin1, "
                                 "iso-8859-1)");
    }
}

TEST(StoredString, UpToTheFirstNulOrAllOfIt)
{
    // Each field is 12 bytes. A NUL in first place gives an empty string, bytes after the first
    // NUL are dropped even when they are letters, and a full field without a NUL is ended by the
    // size alone.
    const struct {
        std::string field;
        std::string kept;
    } cases[] = {
        {std::string("OCXO\0\0\0\0\0\0\0\0", 12), "OCXO"},
        {std::string("\0BCDEFGHIJKL", 12), ""},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {std::string("AB\0D\0FGHIJKL", 12), "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::stored_string(c.field.data(), c.field.size()), c.kept);
}

} // namespace
