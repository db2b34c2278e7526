#include "name_folding.hpp"

#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#if defined(TRCX_UNISTRING)
#include <cstdlib>
#include <unicase.h>
#include <uninorm.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace resdump {

using trcx::folded_name;
using trcx::is_utf8;
using trcx::name_of;
using trcx::path_from_name;

namespace {

// Unicode folds an ASCII letter to its ASCII lower case and leaves every other ASCII character
// as it is, and NFC leaves ASCII alone: a name of ASCII alone folds as its ASCII letters do, at
// a fraction of the cost (a run folds every output's name).
bool ascii(const std::string& name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string folded_file_name(const std::string& name)
{
    return ascii(name) ? folded_name(name) : unicode_folded_file_name(name);
}

#if defined(TRCX_UNISTRING)

const bool unicode_folding = true;

std::string unicode_folded_file_name(const std::string& name)
{
    if (!is_utf8(name)) return folded_name(name);
    std::size_t length = 0;
    uint8_t* folded = u8_casefold(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                                  nullptr, UNINORM_NFC, nullptr, &length);
    if (folded == nullptr) return folded_name(name);
    std::string out(reinterpret_cast<const char*>(folded), length);
    std::free(folded);
    return out;
}

#elif defined(_WIN32)

const bool unicode_folding = true;

std::string unicode_folded_file_name(const std::string& name)
{
    if (!is_utf8(name) || name.empty()) return folded_name(name);
    // NFC first, then the system's own lower case (the mapping NTFS compares names by).
    const fs::path wide = path_from_name(name);
    const std::wstring& text = wide.native();
    int size =
        NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring normal(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    size = size > 0 ? NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()),
                                      normal.data(), size)
                    : 0;
    if (size <= 0) return folded_name(name);
    normal.resize(static_cast<std::size_t>(size));
    std::wstring lower(normal.size() * 2 + 8, L'\0');
    const int made = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, normal.data(),
                                   static_cast<int>(normal.size()), lower.data(),
                                   static_cast<int>(lower.size()), nullptr, nullptr, 0);
    if (made <= 0) return folded_name(name);
    lower.resize(static_cast<std::size_t>(made));
    return name_of(fs::path(lower));
}

#else

const bool unicode_folding = false;

std::string unicode_folded_file_name(const std::string& name)
{
    return folded_name(name);
}

#endif

} // namespace resdump
