#include "trcx/output_file.hpp"

#include "output_platform.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace fs = std::filesystem;

namespace trcx {

namespace {

using platform::close_descriptor;
using platform::open_for_compare;
using platform::process_number;
using platform::read_some;
using platform::rewind_descriptor;
using platform::write_some;

constexpr std::size_t compare_piece = 65536;
constexpr const char* temporary_mark = ".trcx-";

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

} // namespace

const char* outcome_word(output_outcome outcome)
{
    switch (outcome) {
    case output_outcome::written:
        return "written";
    case output_outcome::replaced:
        return "replaced";
    case output_outcome::unchanged:
        return "unchanged";
    case output_outcome::kept:
        return "kept";
    case output_outcome::failed:
        break;
    }
    return "failed";
}

output_file::output_file(const fs::path& target, output_settings settings)
    : target_(target), settings_(settings)
{
    // Every file system takes names of 14 bytes (POSIX's least NAME_MAX): the folder is asked
    // only for a longer one, or for a hidden name.
    const std::string name = name_of(target.filename());
    if (name.size() > 14 && name.size() > name_limit()) {
        failed_ = true;
        error_number_ = ENAMETOOLONG;
        error_ = "cannot create " + shown(target) + ": its name is " + std::to_string(name.size()) +
                 " bytes, more than the " + std::to_string(name_limit()) + " its folder allows";
        return;
    }
    if (settings_.absent) {
        create_new_file();
        return;
    }
    const platform::name_state there = platform::state_of(target);
    if (there.error != 0) {
        if (there.dangling) {
            refuse_not_regular(there);
            return;
        }
        if (there.error != ENOENT) {
            fail("cannot create", there.error);
            return;
        }
        create_new_file();
        return;
    }
    if (there.kind == file_kind::regular) {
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
    if (there.kind == file_kind::folder) {
        failed_ = true;
        error_number_ = EISDIR;
        error_ = "not written: " + shown(target) + " is a folder";
        return;
    }
    const bool pipe_or_device =
        there.kind == file_kind::fifo || there.kind == file_kind::character_device;
    if (!settings_.special_in_place || !pipe_or_device) {
        refuse_not_regular(there);
        return;
    }
    errno = 0;
    fd_ = platform::open_in_place(target, there.kind, settings_.keep_waiting);
    if (fd_ < 0) {
        fail("cannot open", errno);
        return;
    }
    in_place_ = true;
}

std::size_t output_file::name_limit()
{
    if (name_limit_ == 0) name_limit_ = platform::name_limit(folder_of(target_));
    return name_limit_;
}

output_file::~output_file()
{
    discard();
}

void output_file::refuse_not_regular(const platform::name_state& there)
{
    failed_ = not_regular_ = true;
    error_number_ = EINVAL;
    error_ = "not written: " + shown(target_) + " is " +
             (there.dangling ? std::string("not a regular file (a link that leads nowhere)")
                             : not_a_regular_file(there.kind));
}

void output_file::fail(const char* what, int error)
{
    if (failed_) return;
    failed_ = true;
    error_number_ = error != 0 ? error : EIO;
    error_ =
        std::string(what) + " " + shown(target_) + ": " + platform::error_phrase(error_number_);
}

bool output_file::create_new_file()
{
    fd_ = platform::open_unnamed(folder_of(target_));
    if (fd_ >= 0) {
        unnamed_ = true;
        return true;
    }
    temporary_ = first_hidden_name(target_, name_limit(), [this](const fs::path& candidate) {
        fd_ = platform::create_hidden(candidate);
        return fd_ >= 0;
    });
    if (temporary_.empty()) {
        fail("cannot create", errno);
        return false;
    }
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
        identity_ = platform::identity_while_open(existing_fd_);
        if (!identity_) identity_ = identity_of(target_);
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
    if (unnamed_) {
        if (platform::name_unnamed(fd_, target_)) {
            identity_ = platform::identity_while_open(fd_);
            const int closed = close_descriptor(fd_);
            fd_ = -1;
            if (closed != 0) {
                const int error = errno;
                std::error_code ignored;
                if (identity_of(target_) == identity_) fs::remove(target_, ignored);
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
    } else {
        identity_ = platform::identity_while_open(fd_);
        const int closed = close_descriptor(fd_);
        fd_ = -1;
        if (closed != 0) {
            fail("cannot write", errno);
            discard();
            return output_outcome::failed;
        }
        errno = 0;
        if (platform::move_into_place(temporary_, target_)) {
            temporary_.clear();
            if (!identity_) identity_ = identity_of(target_);
            return output_outcome::written;
        }
        identity_.reset();
        if (errno != EEXIST) {
            fail("cannot create", errno);
            discard();
            return output_outcome::failed;
        }
        fd_ = platform::open_for_reading(temporary_);
    }
    // Another writer took the name while this file was written, or something else came there:
    // only a regular file is compared with.
    if (const platform::name_state there = platform::state_of(target_);
        there.dangling || (there.error == 0 && there.kind != file_kind::regular)) {
        refuse_not_regular(there);
        discard();
        return output_outcome::failed;
    }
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
    if (unnamed_) {
        // A rename needs a name to move from: a hidden one, for the moment between.
        temporary_ = first_hidden_name(target_, name_limit(), [this](const fs::path& candidate) {
            return platform::name_unnamed(fd_, candidate);
        });
        if (temporary_.empty()) {
            fail("cannot write", errno);
            return false;
        }
        unnamed_ = false;
    }
    identity_ = platform::identity_while_open(fd_);
    const int closed = close_descriptor(fd_);
    fd_ = -1;
    if (closed != 0) {
        identity_.reset();
        fail("cannot write", errno);
        return false;
    }
    errno = 0;
    if (!platform::move_over(temporary_, target_)) {
        identity_.reset();
        fail("cannot write", errno);
        return false;
    }
    if (!identity_) identity_ = identity_of(target_);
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

scratch_file::scratch_file(const fs::path& target)
{
    path_ = first_hidden_name(target, platform::name_limit(folder_of(target)),
                              [this](const fs::path& candidate) {
                                  fd_ = platform::create_hidden(candidate);
                                  return fd_ >= 0;
                              });
    if (path_.empty())
        error_ = "cannot create a file beside " + shown(target) + ": " +
                 platform::error_phrase(errno != 0 ? errno : EIO);
}

scratch_file::~scratch_file()
{
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    if (fd_ >= 0) close_descriptor(fd_);
}

bool scratch_file::read(std::string& bytes)
{
    bytes.clear();
    std::vector<char> piece(compare_piece);
    if (fd_ >= 0 && rewind_descriptor(fd_)) {
        for (;;) {
            std::size_t got = 0;
            if (!read_full(fd_, piece.data(), piece.size(), got)) break;
            bytes.append(piece.data(), got);
            if (got < piece.size()) return true;
        }
    }
    error_ =
        "cannot read " + shown(path_) + ": " + platform::error_phrase(errno != 0 ? errno : EIO);
    return false;
}

std::vector<fs::path> remove_abandoned_temporaries(const fs::path& folder)
{
    std::vector<fs::path> removed = platform::remove_abandoned(folder, temporary_owner);
    std::sort(removed.begin(), removed.end());
    return removed;
}

} // namespace trcx
