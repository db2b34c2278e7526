/*
 * Converts between names held as byte strings and file system paths, finds the root part of a
 * path, and spells a path so that the system can open it. On POSIX these are nearly direct, as a
 * path there is already bytes. On Windows names are UTF-8, and the root and long-path rules are
 * worked out on the wide string.
 */
#include "trcx/file_name.hpp"

#include "trcx/text.hpp"

#ifdef _WIN32
#include <string_view>
#include <windows.h>
#endif

namespace trcx {

std::filesystem::path path_from_name(const std::string& name)
{
#ifdef _WIN32
    // Through u8string, so that the bytes are read as UTF-8; a plain std::string would be read in
    // the system's narrow encoding.
    return std::u8string(name.begin(), name.end());
#else
    return name;
#endif
}

std::string name_of(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

std::string shown(const std::filesystem::path& path)
{
    return shown_name(name_of(path));
}

#ifdef _WIN32

namespace {

bool separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool starts_with_drive(std::wstring_view s)
{
    return s.size() >= 2 && s[1] == L':' &&
           ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z'));
}

// Where `s` goes on past `count` more names from `at`, each with the separator after it.
std::size_t past_names(std::wstring_view s, std::size_t at, int count)
{
    for (; count > 0; --count) {
        while (at < s.size() && !separator(s[at]))
            ++at;
        if (at < s.size()) ++at;
    }
    return at;
}

// \\?\ (a path taken as spelt) and \\.\ (a device) before a drive, a share or a device's name.
bool starts_verbatim(std::wstring_view s)
{
    return s.size() >= 4 && separator(s[0]) && separator(s[1]) && (s[2] == L'?' || s[2] == L'.') &&
           separator(s[3]);
}

// Lengths include the separator that ends the root: "C:\x" gives 3, "C:x" 2, "\x" 1, "x" 0, and
// "\\server\share\x" 15. Behind the four characters of "\\?\", a drive gives 7 or 6, and "UNC\"
// puts the server's name at 8.
std::size_t root_length(std::wstring_view s)
{
    if (starts_verbatim(s)) {
        const std::wstring_view rest = s.substr(4);
        if (starts_with_drive(rest)) return rest.size() > 2 && separator(rest[2]) ? 7 : 6;
        const bool unc = rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
                         (rest[1] == L'N' || rest[1] == L'n') &&
                         (rest[2] == L'C' || rest[2] == L'c') && separator(rest[3]);
        return unc ? past_names(s, 8, 2) : past_names(s, 4, 1);
    }
    if (s.size() >= 2 && separator(s[0]) && separator(s[1])) return past_names(s, 2, 2);
    if (starts_with_drive(s)) return s.size() > 2 && separator(s[2]) ? 3 : 2;
    return !s.empty() && separator(s[0]) ? 1 : 0;
}

} // namespace

std::filesystem::path root_of(const std::filesystem::path& path)
{
    return path.native().substr(0, root_length(path.native()));
}

std::filesystem::path system_path(const std::filesystem::path& path)
{
    const std::wstring& name = path.native();
    if (name.empty() || starts_verbatim(name)) return path;
    // Measured in full: a short relative name may be long once the current folder is before it.
    std::wstring full(name.size() + MAX_PATH, L'\0');
    // When the buffer is too small the call returns the size it needs, terminator included; when
    // it fits, the length without it. Hence the loop on a greater result, and the final resize.
    DWORD length = 0;
    while ((length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                      nullptr)) > full.size())
        full.resize(length);
    // MAX_PATH is 260, so a full path shorter than 248 keeps the caller's spelling, as does one
    // the system could not resolve.
    if (length == 0 || length < MAX_PATH - 12) return path;
    full.resize(length);
    // The share's own two backslashes are dropped: "\\server\share\f" becomes
    // "\\?\UNC\server\share\f". The prefix turns off the system's handling of "..", "." and "/",
    // which is why the resolved name is used.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

#else

std::filesystem::path root_of(const std::filesystem::path& path)
{
    return path.root_path();
}

std::filesystem::path system_path(const std::filesystem::path& path)
{
    return path;
}

#endif

} // namespace trcx
