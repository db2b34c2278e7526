/*
 * Text helpers built on one strict UTF-8 decoder, utf8_length, which returns 0 for anything
 * malformed. is_utf8 stops at such a failure, while shown_name and character_starts step over one
 * byte and carry on. folded_name and utf8_cut look at single bytes and do not validate.
 */
#include "trcx/text.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace trcx {

std::string folded_name(std::string name)
{
    // Only ASCII letters change, whatever the locale, so the bytes of multibyte characters stay
    // intact.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The text must not be empty, since its first byte is read at once. Use code only when the result
// is not 0: a failure can leave it half built.
std::size_t utf8_length(std::string_view text, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    // C0 and C1 could only start overlong forms, and F5 and above would pass 0x10FFFF.
    std::size_t length = first < 0x80                    ? 1
                         : first >= 0xC2 && first < 0xE0 ? 2
                         : first >= 0xE0 && first < 0xF0 ? 3
                         : first >= 0xF0 && first < 0xF5 ? 4
                                                         : 0;
    if (length == 0 || length > text.size()) return 0;
    // The mask keeps the lead byte's payload: E2 82 AC has length 3, so E2 & 0x0F gives 2, and the
    // loop makes it 0x82, then 0x20AC.
    code = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Indexed by length, to reject overlong forms: E0 80 80 decodes to 0, below the 0x800 that
    // three bytes require.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
    return length;
}

bool is_utf8(std::string_view text)
{
    char32_t code = 0;
    for (std::size_t at = 0, n = 0; at < text.size(); at += n)
        if ((n = utf8_length(text.substr(at), code)) == 0) return false;
    return true;
}

void append_utf8(std::string& out, char32_t c)
{
    assert(c <= 0x10FFFF);
    const auto byte = [](char32_t b) { return static_cast<char>(b); };
    if (c < 0x80) {
        out.push_back(byte(c));
    } else if (c < 0x800) {
        // 0xE9 becomes C3 A9: its top bits, 3, go under 0xC0 and its low six, 0x29, under 0x80.
        out += {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
    } else {
        out += {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
                byte(0x80 | (c & 0x3F))};
    }
}

namespace {

// What a terminal acts on or breaks a line at rather than shows: the C0 and C1 controls and DEL,
// the line and paragraph separators, and the marks, embeddings, overrides and isolates that
// reorder text around them (U+202E shows "FILE\u202eSER.TXT" as "FILETXT.RES").
bool acted_on(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

} // namespace

std::string shown_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        char32_t code = 0;
        std::size_t length = utf8_length(name, code);
        // The length is tested first, as code means nothing after a failure. U+202E comes out as
        // \xe2\x80\xae, three escapes for one character.
        if (length == 0 || acted_on(code)) {
            // Each byte of such a character or of what is not UTF-8.
            if (length == 0) length = 1;
            for (std::size_t i = 0; i < length; ++i) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(name[i]));
                out += hex;
            }
        } else {
            out.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return out;
}

// The closing entry is the text's size, so neighbouring entries bound each character: 'a' followed
// by C3 A9 gives 0, 1, 3, and empty text gives just 0.
std::vector<std::size_t> character_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    char32_t code = 0;
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        at += std::max<std::size_t>(1, utf8_length(text.substr(at), code));
    }
    starts.push_back(text.size());
    return starts;
}

std::size_t utf8_cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    // The text is longer than limit here, so text[cut] exists. Cutting 'a', C3, A9 at 2 would
    // split the character; A9 is a continuation byte, so the cut moves back to 1.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace trcx
