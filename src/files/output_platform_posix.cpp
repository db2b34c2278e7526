#include "output_platform.hpp"
#include "trcx/file_name.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace trcx::platform {

name_state state_of(const fs::path& path)
{
    // The name itself first: most often nothing or a file is there, and one call says so.
    struct stat st;
    errno = 0;
    if (lstat(path.c_str(), &st) != 0) return {file_kind::other, errno != 0 ? errno : EIO, false};
    if (!S_ISLNK(st.st_mode)) return {kind_of_mode(st.st_mode), 0, false};
    errno = 0;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno != 0 ? errno : EIO;
        return {file_kind::other, error, error == ENOENT};
    }
    return {kind_of_mode(st.st_mode), 0, false};
}

unsigned long process_number()
{
    return static_cast<unsigned long>(getpid());
}

std::size_t name_limit(const fs::path& folder)
{
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

int open_for_compare(const fs::path& path)
{
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int open_for_reading(const fs::path& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int open_in_place(const fs::path& path, file_kind kind, const std::function<bool()>& keep_waiting)
{
    if (kind != file_kind::fifo || !keep_waiting)
        return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Opened without blocking, so that the caller may give up while no reader comes.
    int fd = -1;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
           errno == ENXIO && keep_waiting())
        usleep(20000);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    else if (errno == ENXIO)
        errno = EINTR; // given up
    return fd;
}

long long read_some(int fd, char* out, std::size_t count)
{
    return read(fd, out, count);
}

long long write_some(int fd, const char* data, std::size_t count)
{
    return write(fd, data, count);
}

int close_descriptor(int fd)
{
    return close(fd);
}

bool rewind_descriptor(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0;
}

#ifdef O_TMPFILE
namespace {
// The name under which the process reaches an open descriptor, for linkat.
std::string descriptor_name(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}
} // namespace
#endif

int open_unnamed(const fs::path& folder)
{
#ifdef O_TMPFILE
    // Linking an unnamed file into place goes through /proc; without it, a hidden name.
    if (access("/proc/self/fd", X_OK) == 0)
        return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#endif
    (void)folder;
    return -1;
}

bool name_unnamed(int fd, const fs::path& name)
{
#ifdef O_TMPFILE
    return linkat(AT_FDCWD, descriptor_name(fd).c_str(), AT_FDCWD, name.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
#else
    (void)fd, (void)name;
    errno = ENOSYS;
    return false;
#endif
}

int create_hidden(const fs::path& name)
{
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Held for as long as the file is open: a later run removes only what nobody holds.
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

std::optional<file_identity> identity_while_open(int fd)
{
    return identity_of_descriptor(fd);
}

bool move_into_place(const fs::path& from, const fs::path& to)
{
    // A hard link cannot replace a file; where the file system has none, a rename that will not
    // either.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool move_over(const fs::path& from, const fs::path& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

std::string error_phrase(int error)
{
    return std::strerror(error);
}

std::vector<fs::path>
remove_abandoned(const fs::path& folder,
                 const std::function<unsigned long(const std::string&)>& owner)
{
    std::vector<fs::path> removed;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return removed;
    const int dir = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const unsigned long writer = owner(name);
        if (writer == 0) continue;
        // A process of that number may be its writer; a lock held anywhere is its writer.
        if (writer == process_number() ||
            (writer <= static_cast<unsigned long>(std::numeric_limits<pid_t>::max()) &&
             (kill(static_cast<pid_t>(writer), 0) == 0 || errno == EPERM)))
            continue;
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlinkat(dir, name.c_str(), 0) == 0)
            removed.push_back(folder / name);
        close(fd);
    }
    closedir(listing);
    return removed;
}

} // namespace trcx::platform
