/*
 * Tells from a file's first bytes which well-known kind it is, and puts that kind into words.
 * foreign_kind_of tries fixed signatures first and falls back on is_text, which weighs the bytes
 * themselves; what passes neither is none. The wording functions work from the kind alone and give
 * an empty string for none.
 */
#include "trcx/foreign_file.hpp"

#include <algorithm>

namespace trcx {

namespace {

struct signature {
    std::string_view bytes;
    foreign_kind kind;
};

using namespace std::string_view_literals;

// No signature is the beginning of another, so their order does not matter now; an entry that
// breaks this must stand after the longer one, since the first match wins.
constexpr signature signatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, foreign_kind::png},
    {"\xff\xd8\xff"sv, foreign_kind::jpeg},
    {"GIF87a"sv, foreign_kind::gif},
    {"GIF89a"sv, foreign_kind::gif},
    {"%PDF-"sv, foreign_kind::pdf},
    {"PK\x03\x04"sv, foreign_kind::zip},
    {"PK\x05\x06"sv, foreign_kind::zip}, // an empty archive
    {"\x1f\x8b\x08"sv, foreign_kind::gzip},
    {translation_start, foreign_kind::translation},
    {"\xff\xfe"sv, foreign_kind::text}, // UTF-16, whose NULs no other text has
    {"\xfe\xff"sv, foreign_kind::text},
};

bool is_text(std::string_view bytes)
{
    // Without a ^Z find gives npos, so the minimum is the prefix length, which substr clamps for
    // shorter input.
    bytes = bytes.substr(0, std::min(bytes.find('\x1a'), foreign_prefix));
    if (bytes.empty()) return false;
    std::size_t ascii = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) continue;
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7f)
            return false;
        ++ascii;
    }
    // Bytes from 0x80 up are tolerated but not counted: of 10 bytes, 5 ASCII ones are enough and 4
    // are not.
    return 2 * ascii >= bytes.size();
}

} // namespace

foreign_kind foreign_kind_of(std::string_view first_bytes)
{
    // Text saved by an editor that marks it as UTF-8.
    if (first_bytes.starts_with("\xef\xbb\xbf"sv)) first_bytes.remove_prefix(3);
    // The table goes before is_text because a translation is plain text too and would be reported
    // as such.
    for (const signature& s : signatures)
        if (first_bytes.starts_with(s.bytes)) return s.kind;
    return is_text(first_bytes) ? foreign_kind::text : foreign_kind::none;
}

const char* foreign_phrase(foreign_kind kind)
{
    switch (kind) {
    case foreign_kind::none:
        return "";
    case foreign_kind::png:
        return "a PNG image";
    case foreign_kind::jpeg:
        return "a JPEG image";
    case foreign_kind::gif:
        return "a GIF image";
    case foreign_kind::pdf:
        return "a PDF document";
    case foreign_kind::zip:
        return "a ZIP archive";
    case foreign_kind::gzip:
        return "a gzip file";
    case foreign_kind::translation:
        return "a translation (text)";
    case foreign_kind::text:
        return "text";
    }
    return "";
}

const char* foreign_name(foreign_kind kind)
{
    switch (kind) {
    case foreign_kind::none:
        return "";
    case foreign_kind::png:
        return "png";
    case foreign_kind::jpeg:
        return "jpeg";
    case foreign_kind::gif:
        return "gif";
    case foreign_kind::pdf:
        return "pdf";
    case foreign_kind::zip:
        return "zip";
    case foreign_kind::gzip:
        return "gzip";
    case foreign_kind::translation:
        return "translation";
    case foreign_kind::text:
        return "text";
    }
    return "";
}

std::string not_a_result_file(foreign_kind kind)
{
    if (kind == foreign_kind::none) return {};
    // A translation's words are older than the other kinds': scripts look for them.
    if (kind == foreign_kind::translation) return "this is a translation (text), not a result file";
    return std::string("not a result file (") + foreign_phrase(kind) + ")";
}

} // namespace trcx
