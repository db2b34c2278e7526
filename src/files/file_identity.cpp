/*
 * Names a file or folder by its volume and its number on that volume, so that different paths to
 * the same one give the same pair. Links are followed, so a link has its target's identity. A
 * failed lookup gives nullopt.
 */
#include "trcx/file_identity.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace trcx {

#ifdef _WIN32

std::optional<file_identity> identity_of(const std::filesystem::path& path)
{
    // Access 0 is enough to query attributes, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileW open a folder.
    const HANDLE h =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool got = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!got) return std::nullopt;
    // Widened before the shift, which would otherwise overflow 32 bits: high 1 and low 2 give
    // 4294967298.
    return file_identity{info.dwVolumeSerialNumber,
                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                             info.nFileIndexLow};
}

#else

namespace {
file_identity identity(const struct stat& st)
{
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}
} // namespace

std::optional<file_identity> identity_of(const std::filesystem::path& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity(st);
}

std::optional<file_identity> identity_of_descriptor(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return std::nullopt;
    return identity(st);
}

#endif

} // namespace trcx
