/*
 * Carries out the file steps on Windows through the C runtime's descriptors, and through Win32
 * calls where a file is moved or deleted. Errors from both reach the caller in errno: opens for
 * comparing, reading and writing in place go through opened(), failed moves through
 * last_windows_errno(). There are no unnamed files here, so a new file starts under a hidden name
 * and is closed before it is moved. Hidden files left by processes that have ended are deleted by
 * remove_abandoned().
 */
#include "output_platform.hpp"
#include "trcx/file_name.hpp"
#include "windows_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace trcx::platform {

namespace {

// The C library words a file another program holds open without sharing it as EACCES.
int in_use_or(int error)
{
    return GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : error;
}

// Must wrap the open call directly: another system call in between could overwrite the
// GetLastError value that in_use_or() reads.
int opened(int fd)
{
    if (fd < 0) errno = in_use_or(errno);
    return fd;
}

} // namespace

name_state state_of(const fs::path& path)
{
    struct _stat64 st;
    // Cleared so that a failure that sets no errno is reported as EIO, not as a stale value.
    errno = 0;
    if (_wstat64(path.c_str(), &st) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::error_code ec;
        return {file_kind::other, error,
                error == ENOENT && fs::is_symlink(fs::symlink_status(path, ec))};
    }
    return {kind_of_mode(st.st_mode), 0, false};
}

unsigned long process_number()
{
    return static_cast<unsigned long>(_getpid());
}

std::size_t name_limit(const fs::path&)
{
    return 255;
}

int open_for_compare(const fs::path& path)
{
    // Without _O_BINARY the runtime would turn CR LF into LF and stop at Ctrl-Z.
    return opened(_wopen(path.c_str(), _O_RDONLY | _O_BINARY));
}

int open_for_reading(const fs::path& path)
{
    return opened(_wopen(path.c_str(), _O_RDONLY | _O_BINARY));
}

// Neither waits for a reader nor calls keep_waiting.
int open_in_place(const fs::path& path, file_kind, const std::function<bool()>&)
{
    return opened(_wopen(path.c_str(), _O_WRONLY | _O_BINARY));
}

long long read_some(int fd, char* out, std::size_t count)
{
    // _read takes an unsigned count but returns an int, hence the cap: a request for 3 GiB yields
    // at most 1 GiB per call.
    return _read(fd, out, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}

long long write_some(int fd, const char* data, std::size_t count)
{
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}

int close_descriptor(int fd)
{
    return _close(fd);
}

bool rewind_descriptor(int fd)
{
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

int open_unnamed(const fs::path&)
{
    return -1;
}

bool name_unnamed(int, const fs::path&)
{
    errno = ENOSYS;
    return false;
}

int create_hidden(const fs::path& name)
{
    // Open without sharing its deletion: no other run removes it while it is written.
    return _wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::optional<file_identity> identity_while_open(int)
{
    return std::nullopt;
}

bool move_into_place(const fs::path& from, const fs::path& to)
{
    // With no flags the move fails if the target exists, which becomes EEXIST.
    if (MoveFileExW(from.c_str(), to.c_str(), 0) != 0) return true;
    errno = last_windows_errno();
    return false;
}

bool move_over(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    errno = last_windows_errno();
    return false;
}

std::string error_phrase(int error)
{
    // What a sharing violation means there: a spreadsheet holds the CSV open.
    return error == EBUSY ? "it is in use by another program" : std::strerror(error);
}

std::vector<fs::path>
remove_abandoned(const fs::path& folder,
                 const std::function<unsigned long(const std::string&)>& owner)
{
    std::vector<fs::path> removed;
    // A writer keeps its file open without sharing its deletion, but for the moment between
    // closing and renaming it: a file of a running process stays.
    std::error_code ec;
    // An error in listing ends the loop; files removed so far are still returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const unsigned long writer = owner(name_of(it->path().filename()));
        if (writer == 0 || writer == process_number()) continue;
        if (const HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(writer))) {
            DWORD code = 0;
            // An ended process can still be opened while someone holds a handle to it, so its exit
            // code decides.
            const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
            CloseHandle(process);
            if (running) continue;
        }
        if (DeleteFileW(it->path().c_str()) != 0) removed.push_back(it->path());
    }
    return removed;
}

} // namespace trcx::platform
