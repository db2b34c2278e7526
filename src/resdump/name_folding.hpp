// Names as file systems that ignore letter case compare them, for telling when two names may be
// one file: Unicode's full case folding of their normalised (NFC) form, so that "É.RES" and
// "é.RES", and "café" spelt with a combining accent or without, fold alike, as on NTFS, APFS and
// ext4 with casefold. A name that is not UTF-8 has its ASCII letters folded alone, as do names in
// a build without libunistring on POSIX (unicode_folding false).
#pragma once

#include <string>

namespace resdump {

std::string folded_file_name(const std::string& name);
extern const bool unicode_folding;

// The same, a name of ASCII alone too taken through the Unicode folding: what folded_file_name's
// shortcut for such names is checked against.
std::string unicode_folded_file_name(const std::string& name);

} // namespace resdump
