// File names as the programs take them on their command lines and print them: bytes on POSIX,
// UTF-8 on Windows (where the programs run with the UTF-8 code page), and the std::filesystem
// path for either. On Windows a path built straight from a std::string reads its bytes in the
// C library's locale, not as UTF-8, so every name goes through these.
#pragma once

#include <filesystem>
#include <string>

namespace trcx {

std::filesystem::path path_from_name(const std::string& name);

std::string name_of(const std::filesystem::path& path);

// A path for a message: its name with control characters and bytes that are not UTF-8 escaped
// (shown_name).
std::string shown(const std::filesystem::path& path);

// The start of a path that names where it is rooted rather than a folder, which no one makes:
// "/" on POSIX; on Windows a drive ("D:\", or "D:" for a path relative to that drive's current
// folder), a share ("\\server\share\"), the same after "\\?\" or "\\.\" ("\\?\D:\",
// "\\?\UNC\server\share\"), or the current drive's root ("\"). Empty for a relative path.
std::filesystem::path root_of(const std::filesystem::path& path);

// The path to hand the system for `path`: on Windows, where it is too long for the functions
// that keep to MAX_PATH (248 characters for a folder), its long form, "\\?\D:\..." or
// "\\?\UNC\server\share\...", absolute and with "\" throughout, since that form is taken
// as it is spelt; the path itself otherwise, and always on POSIX.
std::filesystem::path system_path(const std::filesystem::path& path);

} // namespace trcx
