// What makes a file itself whatever its name: the device and file number on POSIX, the volume
// and file index on Windows. Two names are one file when their identities are equal, through
// symbolic and hard links, other spellings, and file systems that ignore letter case.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>

namespace trcx {

struct file_identity {
    unsigned long long device, file;
    auto operator<=>(const file_identity&) const = default;
};

// Links followed; empty when the file cannot be reached (most often: it does not exist).
std::optional<file_identity> identity_of(const std::filesystem::path& path);

#ifndef _WIN32
// The file an open descriptor refers to.
std::optional<file_identity> identity_of_descriptor(int fd);
#endif

} // namespace trcx
