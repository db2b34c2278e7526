// What a file that fails to load as a result file is instead, told by its first bytes: an image,
// a document, an archive, a translation or other text, so that a tool says so rather than
// naming the field that did not fit. Only for a file that did not load: one that loads is a
// result file, whatever its first bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trcx {

enum class foreign_kind {
    none, // none of these: a result file, damaged
    png,
    jpeg,
    gif,
    pdf,
    zip,
    gzip,
    translation,
    text,
};

// A translation starts with this line's first bytes; a result file, with its start date.
inline constexpr std::string_view translation_start = "GRAPH TITLE:";

// How many of the first bytes foreign_kind_of reads to tell text; the signatures are shorter.
inline constexpr std::size_t foreign_prefix = 512;

// The kind the first bytes are of. A result file starts with its start date, a 16-bit year,
// low byte first: for any year from 1792 to 2047 its second byte is 7, a control character,
// which neither text nor any of the signatures has there, so that a damaged result file whose
// date is one of those years is never taken for another kind. Text is what holds no control
// character but tab, line ends and form feed (a ^Z ends it, as DOS ended a file), at least half
// of it ASCII; an empty file is none.
foreign_kind foreign_kind_of(std::string_view first_bytes);

// "a PNG image", "a JPEG image", "a GIF image", "a PDF document", "a ZIP archive", "a gzip
// file", "a translation (text)", "text"; empty for none.
const char* foreign_phrase(foreign_kind kind);

// "png", "jpeg", "gif", "pdf", "zip", "gzip", "translation", "text": a word for a column or a
// script; empty for none.
const char* foreign_name(foreign_kind kind);

// "not a result file (a PNG image)", "not a result file (text)", and as it always was, "this is
// a translation (text), not a result file"; empty for none.
std::string not_a_result_file(foreign_kind kind);

} // namespace trcx
