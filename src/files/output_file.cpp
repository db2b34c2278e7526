#include "trcx/output_file.hpp"

#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include "windows_error.hpp"

#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace trcx {

namespace {

constexpr std::size_t compare_piece = 65536;
constexpr const char* temporary_mark = ".trcx-";

#ifdef _WIN32
using native_stat = struct _stat64;
int stat_of(const fs::path& p, native_stat& st)
{
    return _wstat64(p.c_str(), &st);
}
// The C library words a file another program holds open without sharing it as EACCES.
int in_use_or(int error)
{
    return GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : error;
}
int open_for_compare(const fs::path& p)
{
    const int fd = _wopen(p.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) errno = in_use_or(errno);
    return fd;
}
long long read_some(int fd, char* out, std::size_t count)
{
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
unsigned long process_number()
{
    return static_cast<unsigned long>(_getpid());
}
#else
using native_stat = struct stat;
int stat_of(const fs::path& p, native_stat& st)
{
    return stat(p.c_str(), &st);
}
int open_for_compare(const fs::path& p)
{
    return open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
unsigned long process_number()
{
    return static_cast<unsigned long>(getpid());
}
#endif

// Reads until `count` bytes or the end of the file; false on a read error.
bool read_full(int fd, char* out, std::size_t count, std::size_t& got)
{
    got = 0;
    while (got < count) {
        const long long n = read_some(fd, out + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_full(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const long long n = write_some(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether two open files hold the same bytes, both read from their start.
bool same_contents(int a, int b, bool& same)
{
    if (!rewind_descriptor(a) || !rewind_descriptor(b)) return false;
    std::vector<char> x(compare_piece), y(compare_piece);
    for (;;) {
        std::size_t got_x = 0, got_y = 0;
        if (!read_full(a, x.data(), x.size(), got_x) || !read_full(b, y.data(), y.size(), got_y))
            return false;
        if (got_x != got_y || std::memcmp(x.data(), y.data(), got_x) != 0) {
            same = false;
            return true;
        }
        if (got_x < x.size()) {
            same = true;
            return true;
        }
    }
}

// The hidden name of attempt `n` beside a target named `name`: ".NAME.trcx-PID-N", the name
// shortened (between UTF-8 characters) where the whole would not fit in `limit` bytes.
std::string hidden_name(const std::string& name, unsigned long pid, int n, std::size_t limit)
{
    const std::string suffix = temporary_mark + std::to_string(pid) + "-" + std::to_string(n);
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::string hidden = ".";
    hidden.append(name, 0, utf8_cut(name, room));
    return hidden + suffix;
}

// The process number in a name hidden_name made, 0 when the name is not one.
unsigned long temporary_owner(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.') return 0;
    const std::size_t mark = name.rfind(temporary_mark);
    if (mark == std::string::npos || mark == 0) return 0;
    const std::string tail = name.substr(mark + std::strlen(temporary_mark));
    const std::size_t dash = tail.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == tail.size()) return 0;
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(std::string_view(tail).substr(0, dash)) ||
        !digits(std::string_view(tail).substr(dash + 1)))
        return 0;
    // A number too large for a process number is no name of ours, and not an error.
    unsigned long pid = 0;
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + dash, pid);
    return error == std::errc{} ? pid : 0;
}

std::size_t name_limit(const fs::path& folder)
{
#ifdef _WIN32
    (void)folder;
    return 255;
#else
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
#endif
}

fs::path folder_of(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The first hidden name beside `target` that `take` makes (creates, or links to), the next
// tried while one is taken by another writer; empty, errno saying why, when none could be.
template <typename Take>
fs::path first_hidden_name(const fs::path& target, std::size_t limit, Take take)
{
    const fs::path folder = folder_of(target);
    const std::string name = name_of(target.filename());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate =
            folder / path_from_name(hidden_name(name, process_number(), attempt, limit));
        errno = 0;
        if (take(candidate)) return candidate;
        if (errno != EEXIST) break;
    }
    return {};
}

#ifdef O_TMPFILE
// The name under which the process reaches an open descriptor, for linkat.
std::string descriptor_name(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}
#endif

} // namespace

output_file::output_file(const fs::path& target, output_settings settings)
    : target_(target), settings_(settings)
{
    const std::string name = name_of(target.filename());
    name_limit_ = name_limit(folder_of(target));
    if (name.size() > name_limit_) {
        failed_ = true;
        error_number_ = ENAMETOOLONG;
        error_ = "cannot create " + shown(target) + ": its name is " + std::to_string(name.size()) +
                 " bytes, more than the " + std::to_string(name_limit_) + " its folder allows";
        return;
    }
    native_stat st;
    errno = 0;
    if (stat_of(target, st) != 0) {
        const int error = errno;
        std::error_code ec;
        if (error == ENOENT && fs::is_symlink(fs::symlink_status(target, ec))) {
            failed_ = not_regular_ = true;
            error_number_ = EINVAL;
            error_ = "not written: " + shown(target) +
                     " is not a regular file (a link that leads nowhere)";
            return;
        }
        if (error != ENOENT) {
            fail("cannot create", error);
            return;
        }
        create_new_file();
        return;
    }
    if (S_ISREG(st.st_mode)) {
        errno = 0;
        existing_fd_ = open_for_compare(target);
        if (existing_fd_ < 0) {
            fail("cannot compare with", errno);
            return;
        }
        // With overwrite, the new file is made only once the texts differ: the same bytes
        // stay untouched however full the disk.
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        failed_ = true;
        error_number_ = EISDIR;
        error_ = "not written: " + shown(target) + " is a folder";
        return;
    }
    const bool pipe_or_device = S_ISCHR(st.st_mode)
#ifdef S_ISFIFO
                                || S_ISFIFO(st.st_mode)
#endif
        ;
    if (!settings_.special_in_place || !pipe_or_device) {
        failed_ = not_regular_ = true;
        error_number_ = EINVAL;
        error_ =
            "not written: " + shown(target) + " is " + not_a_regular_file(kind_of_mode(st.st_mode));
        return;
    }
    errno = 0;
#ifdef _WIN32
    fd_ = _wopen(target.c_str(), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) errno = in_use_or(errno);
#else
    if (S_ISFIFO(st.st_mode) && settings_.keep_waiting) {
        // Opened without blocking, so that the caller may give up while no reader comes.
        while ((fd_ = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
               errno == ENXIO && settings_.keep_waiting())
            usleep(20000);
        if (fd_ >= 0)
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        else if (errno == ENXIO)
            errno = EINTR; // given up
    } else {
        fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
#endif
    if (fd_ < 0) {
        fail("cannot open", errno);
        return;
    }
    in_place_ = true;
}

output_file::~output_file()
{
    discard();
}

void output_file::fail(const char* what, int error)
{
    if (failed_) return;
    failed_ = true;
    error_number_ = error != 0 ? error : EIO;
#ifdef _WIN32
    // What a sharing violation means there: a spreadsheet holds the CSV open.
    const std::string why =
        error_number_ == EBUSY ? "it is in use by another program" : std::strerror(error_number_);
#else
    const std::string why = std::strerror(error_number_);
#endif
    error_ = std::string(what) + " " + shown(target_) + ": " + why;
}

bool output_file::create_new_file()
{
#ifdef O_TMPFILE
    // Linking an unnamed file into place goes through /proc; without it, a hidden name.
    if (access("/proc/self/fd", X_OK) == 0) {
        fd_ = open(folder_of(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
    }
#endif
    temporary_ = first_hidden_name(target_, name_limit_, [this](const fs::path& candidate) {
#ifdef _WIN32
        fd_ = _wopen(candidate.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                     _S_IREAD | _S_IWRITE);
#else
        fd_ = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        return fd_ >= 0;
    });
    if (temporary_.empty()) {
        fail("cannot create", errno);
        return false;
    }
#ifndef _WIN32
    // Held for as long as the file is open: a later run removes only what nobody holds.
    flock(fd_, LOCK_EX | LOCK_NB);
#endif
    return true;
}

bool output_file::compare(const char* data, std::size_t count)
{
    scratch_.resize(std::min(count, compare_piece));
    while (count > 0 && same_so_far_) {
        const std::size_t piece = std::min(count, scratch_.size());
        std::size_t got = 0;
        errno = 0;
        if (!read_full(existing_fd_, scratch_.data(), piece, got)) {
            fail("cannot compare with", errno);
            return false;
        }
        same_so_far_ = got == piece && std::memcmp(scratch_.data(), data, piece) == 0;
        data += piece;
        count -= piece;
    }
    return true;
}

// The replacement of a file that turned out to differ after its first `matched` bytes, which
// equal what was written before: a new file that starts with them, read back from the old.
bool output_file::start_replacement(std::uint64_t matched)
{
    if (!create_new_file()) return false;
    errno = 0;
    if (!rewind_descriptor(existing_fd_)) {
        fail("cannot compare with", errno);
        return false;
    }
    scratch_.resize(compare_piece);
    while (matched > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(matched, compare_piece));
        std::size_t got = 0;
        errno = 0;
        if (!read_full(existing_fd_, scratch_.data(), piece, got) || got != piece) {
            fail("cannot compare with", errno);
            return false;
        }
        errno = 0;
        if (!write_full(fd_, scratch_.data(), piece)) {
            fail("cannot write", errno);
            return false;
        }
        matched -= piece;
    }
    return true;
}

bool output_file::write(const char* data, std::size_t count)
{
    if (failed_ || committed_) return false;
    if (existing_fd_ >= 0 && same_so_far_) {
        if (!compare(data, count)) return false;
        if (same_so_far_) {
            matched_ += count;
            return true;
        }
        if (!settings_.overwrite) return true; // kept: nothing more to write
        if (!start_replacement(matched_)) return false;
    }
    errno = 0;
    if (fd_ >= 0 && !write_full(fd_, data, count)) {
        fail("cannot write", errno);
        return false;
    }
    return true;
}

output_outcome output_file::commit()
{
    assert(!committed_);
    committed_ = true;
    if (failed_) {
        discard();
        return output_outcome::failed;
    }
    if (in_place_) {
        errno = 0;
        const int closed = close_descriptor(fd_);
        fd_ = -1;
        if (closed != 0) {
            fail("cannot write", errno);
            return output_outcome::failed;
        }
        return output_outcome::written;
    }
    if (existing_fd_ >= 0) {
        if (same_so_far_) {
            // The same only if that file ends where the new text does.
            char extra;
            std::size_t got = 0;
            errno = 0;
            if (!read_full(existing_fd_, &extra, 1, got)) {
                fail("cannot compare with", errno);
                discard();
                return output_outcome::failed;
            }
            same_so_far_ = got == 0;
            // The old file runs on past the new text: a replacement holds the text alone.
            if (!same_so_far_ && settings_.overwrite && !start_replacement(matched_)) {
                discard();
                return output_outcome::failed;
            }
        }
        return settle_existing();
    }
    return publish();
}

output_outcome output_file::settle_existing()
{
    if (same_so_far_ || !settings_.overwrite) {
#ifdef _WIN32
        identity_ = identity_of(target_);
#else
        identity_ = identity_of_descriptor(existing_fd_);
#endif
        const bool same = same_so_far_;
        discard();
        return same ? output_outcome::unchanged : output_outcome::kept;
    }
    // Windows replaces no file that is open, the one read to compare included.
    close_descriptor(existing_fd_);
    existing_fd_ = -1;
    if (!replace_target()) {
        discard();
        return output_outcome::failed;
    }
    discard();
    return output_outcome::replaced;
}

// Gives the new file the target's name without replacing anything; when a file took the name
// meanwhile, what it holds decides as it would have at the start.
output_outcome output_file::publish()
{
    errno = 0;
#ifdef O_TMPFILE
    if (unnamed_) {
        if (linkat(AT_FDCWD, descriptor_name(fd_).c_str(), AT_FDCWD, target_.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
            identity_ = identity_of_descriptor(fd_);
            const int closed = close(fd_);
            fd_ = -1;
            if (closed != 0) {
                const int error = errno;
                if (identity_of(target_) == identity_) unlink(target_.c_str());
                identity_.reset();
                fail("cannot write", error);
                return output_outcome::failed;
            }
            unnamed_ = false;
            return output_outcome::written;
        }
        if (errno != EEXIST) {
            fail("cannot create", errno);
            discard();
            return output_outcome::failed;
        }
    } else
#endif
    {
#ifndef _WIN32
        identity_ = identity_of_descriptor(fd_);
#endif
        const int closed = close_descriptor(fd_);
        fd_ = -1;
        if (closed != 0) {
            fail("cannot write", errno);
            discard();
            return output_outcome::failed;
        }
        errno = 0;
#ifdef _WIN32
        const bool moved = MoveFileExW(temporary_.c_str(), target_.c_str(), 0) != 0;
        if (!moved) errno = last_windows_errno();
#else
        // A hard link cannot replace a file; where the file system has none, a rename that
        // will not either.
        bool moved = link(temporary_.c_str(), target_.c_str()) == 0;
        if (!moved && errno != EEXIST)
            moved = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                              RENAME_NOREPLACE) == 0;
#endif
        if (moved) {
#ifdef _WIN32
            temporary_.clear();
            identity_ = identity_of(target_);
#else
            unlink(temporary_.c_str());
            temporary_.clear();
#endif
            return output_outcome::written;
        }
        if (errno != EEXIST) {
            identity_.reset();
            fail("cannot create", errno);
            discard();
            return output_outcome::failed;
        }
        identity_.reset();
#ifdef _WIN32
        fd_ = _wopen(temporary_.c_str(), _O_RDONLY | _O_BINARY);
#else
        fd_ = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    // Another writer took the name while this file was written.
    errno = 0;
    existing_fd_ = open_for_compare(target_);
    bool same = false;
    if (fd_ < 0 || existing_fd_ < 0 || !same_contents(fd_, existing_fd_, same)) {
        fail("cannot compare with", errno);
        discard();
        return output_outcome::failed;
    }
    same_so_far_ = same;
    return settle_existing();
}

// Renames the new file over the target, which it replaces in one step.
bool output_file::replace_target()
{
    errno = 0;
#ifdef O_TMPFILE
    if (unnamed_) {
        // A rename needs a name to move from: a hidden one, for the moment between.
        temporary_ = first_hidden_name(target_, name_limit_, [this](const fs::path& candidate) {
            return linkat(AT_FDCWD, descriptor_name(fd_).c_str(), AT_FDCWD, candidate.c_str(),
                          AT_SYMLINK_FOLLOW) == 0;
        });
        if (temporary_.empty()) {
            fail("cannot write", errno);
            return false;
        }
        unnamed_ = false;
    }
#endif
#ifndef _WIN32
    identity_ = identity_of_descriptor(fd_);
#endif
    const int closed = close_descriptor(fd_);
    fd_ = -1;
    if (closed != 0) {
        identity_.reset();
        fail("cannot write", errno);
        return false;
    }
    errno = 0;
#ifdef _WIN32
    if (MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        fail("cannot write", last_windows_errno());
        return false;
    }
    identity_ = identity_of(target_);
#else
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        identity_.reset();
        fail("cannot write", errno);
        return false;
    }
#endif
    temporary_.clear();
    return true;
}

void output_file::discard()
{
    if (fd_ >= 0) close_descriptor(fd_);
    fd_ = -1;
    if (existing_fd_ >= 0) close_descriptor(existing_fd_);
    existing_fd_ = -1;
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

std::vector<fs::path> remove_abandoned_temporaries(const fs::path& folder)
{
    std::vector<fs::path> removed;
#ifdef _WIN32
    // A writer keeps its file open without sharing its deletion, but for the moment between
    // closing and renaming it: a file of a running process stays.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const unsigned long owner = temporary_owner(name_of(it->path().filename()));
        if (owner == 0 || owner == process_number()) continue;
        if (const HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(owner))) {
            DWORD code = 0;
            const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
            CloseHandle(process);
            if (running) continue;
        }
        if (DeleteFileW(it->path().c_str()) != 0) removed.push_back(it->path());
    }
#else
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return removed;
    const int dir = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const unsigned long owner = temporary_owner(name);
        if (owner == 0) continue;
        // A process of that number may be its writer; a lock held anywhere is its writer.
        if (owner == process_number() ||
            (owner <= static_cast<unsigned long>(std::numeric_limits<pid_t>::max()) &&
             (kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM)))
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
#endif
    std::sort(removed.begin(), removed.end());
    return removed;
}

} // namespace trcx
