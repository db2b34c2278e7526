/*
 * Opens and reads files, turning away what is not a regular file, and records kind, error, size
 * and bytes in the result instead of throwing for them. On POSIX one opener checks the kind before
 * and after open(); open_regular_file puts a stream on its descriptor for read_prefix, while
 * read_result_file reads the descriptor itself. Result bytes, from disk or memory, are capped at
 * largest_result_file and passed to load_bytes, which parses them and classifies what does not
 * parse. load_failure then words the outcome.
 */
#include "trcx/file_reading.hpp"

#include "trcx/foreign_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace trcx {

// The kinds behind #ifdef are tested just where the platform defines their macros; elsewhere such
// a mode comes out as `other`.
file_kind kind_of_mode(unsigned mode)
{
    if (S_ISREG(mode)) return file_kind::regular;
    if (S_ISDIR(mode)) return file_kind::folder;
    if (S_ISCHR(mode)) return file_kind::character_device;
#ifdef S_ISFIFO
    if (S_ISFIFO(mode)) return file_kind::fifo;
#endif
#ifdef S_ISBLK
    if (S_ISBLK(mode)) return file_kind::block_device;
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) return file_kind::socket;
#endif
    return file_kind::other;
}

file_kind kind_of_status(const std::filesystem::file_status& status)
{
    using std::filesystem::file_type;
    switch (status.type()) {
    case file_type::regular:
        return file_kind::regular;
    case file_type::directory:
        return file_kind::folder;
    case file_type::fifo:
        return file_kind::fifo;
    case file_type::character:
        return file_kind::character_device;
    case file_type::block:
        return file_kind::block_device;
    case file_type::socket:
        return file_kind::socket;
    default:
        return file_kind::other;
    }
}

namespace {

// Records why `path` is no regular file in `out`; true when it is one.
template <typename Result> bool is_regular(unsigned mode, Result& out)
{
    out.kind = kind_of_mode(mode);
    // A folder gets an errno as well, so load_failure words it as a failed open, where other kinds
    // get not_a_regular_file.
    if (out.kind == file_kind::folder) out.error = EISDIR;
    return out.kind == file_kind::regular;
}

} // namespace

const char* kind_phrase(file_kind kind)
{
    switch (kind) {
    case file_kind::regular:
        return "a regular file";
    case file_kind::folder:
        return "a folder";
    case file_kind::fifo:
        return "a FIFO";
    case file_kind::character_device:
        return "a character device";
    case file_kind::block_device:
        return "a block device";
    case file_kind::socket:
        return "a socket";
    case file_kind::other:
        break;
    }
    return "neither a file nor a folder";
}

std::string not_a_regular_file(file_kind kind)
{
    return std::string("not a regular file (") + kind_phrase(kind) + ")";
}

#ifndef _WIN32
namespace {

// The descriptor of `path` opened for reading, when it is a regular file, its kind, size and
// error recorded in `out`; -1 otherwise. O_NONBLOCK: should the name have become a FIFO since
// it was looked at, opening it does not wait for a writer, and what was opened is looked at
// again before a byte is read. On a regular file the flag changes nothing.
template <typename Result>
int open_regular_descriptor(const std::filesystem::path& path, Result& out)
{
    // Looked at before opening, because merely opening a device can have effects of its own.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        out.error = errno;
        return -1;
    }
    if (!is_regular(st.st_mode, out)) return -1;
    // O_NOCTTY keeps a terminal from becoming the process's controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started later.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !is_regular(st.st_mode, out)) {
        // The kind is still regular from the first look only if fstat failed, and errno is then
        // its reason. It is saved before close, which may change it.
        if (out.kind == file_kind::regular) out.error = errno;
        close(fd);
        return -1;
    }
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return fd;
}

} // namespace
#endif

opened_file open_regular_file(const std::filesystem::path& path)
{
    opened_file out;
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(path.c_str(), &st) != 0) {
        out.error = errno != 0 ? errno : EIO;
        return out;
    }
    if (!is_regular(st.st_mode, out)) return out;
    errno = 0;
    out.stream.reset(_wfopen(path.c_str(), L"rb"));
    if (!out.stream) out.error = errno != 0 ? errno : EIO;
    if (out.stream && _fstat64(_fileno(out.stream.get()), &st) == 0 && st.st_size > 0)
        out.size = static_cast<std::uint64_t>(st.st_size);
#else
    const int fd = open_regular_descriptor(path, out);
    if (fd < 0) return out;
    // The flag was needed just for the open; the stream's reads are to block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and closes it; on failure it is still ours to
    // close.
    out.stream.reset(fdopen(fd, "rb"));
    if (!out.stream) {
        out.error = errno;
        close(fd);
    }
#endif
    return out;
}

// At most `limit` bytes from the start of the file, with `longer` telling whether more follow.
file_prefix read_prefix(const std::filesystem::path& path, std::size_t limit)
{
    file_prefix out;
    opened_file file = open_regular_file(path);
    out.kind = file.kind;
    out.error = file.error;
    if (!file.stream) return out;
    char piece[65536];
    while (out.bytes.size() <= limit) {
        // Asks for one byte past the limit to learn whether the file goes on. With a limit of 10,
        // a 25-byte file yields 11 bytes, cut to 10 and marked longer; a 10-byte file yields 10 of
        // the 11 wanted and ends the loop unmarked.
        const std::size_t want = std::min(sizeof piece, limit + 1 - out.bytes.size());
        errno = 0;
        const std::size_t got = std::fread(piece, 1, want, file.stream.get());
        out.bytes.append(piece, got);
        if (got < want) break;
    }
    // A short read means either the end or an error, and only ferror tells them apart. After an
    // error the part already read is dropped.
    if (std::ferror(file.stream.get())) {
        out.error = errno != 0 ? errno : EIO;
        out.bytes.clear();
        return out;
    }
    if (out.bytes.size() > limit) {
        out.bytes.resize(limit);
        out.longer = true;
    }
    return out;
}

namespace {

// Loads the bytes read, and tells what a file that does not load is instead.
void load_bytes(read_result& read)
{
    // The true size goes along with the bytes, which may be just the beginning of a larger file.
    read.file = load_result_file(read.bytes.data(), read.bytes.size(), read.size);
    if (!read.file.loaded())
        read.foreign = foreign_kind_of(
            std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
}

} // namespace

read_result read_result_file(const std::filesystem::path& path)
{
    read_result out;
    static_assert(largest_result_file == 33591);
#ifdef _WIN32
    opened_file in = open_regular_file(path);
    out.kind = in.kind;
    out.error = in.error;
    if (!in.stream) return out;
    out.opened = true;
    out.size = in.size;
    out.bytes.resize(largest_result_file);
    errno = 0;
    const std::size_t got = std::fread(out.bytes.data(), 1, out.bytes.size(), in.stream.get());
    out.bytes.resize(got);
    if (std::ferror(in.stream.get())) {
        out.error = errno != 0 ? errno : EIO;
        out.bytes.clear();
        return out;
    }
#else
    // Read straight from the descriptor, with no stream between: a whole result file takes one
    // call, and a shorter one a call more to see where it ends, unless its size says so.
    const int fd = open_regular_descriptor(path, out);
    if (fd < 0) return out;
    out.opened = true;
    const std::uint64_t size = out.size;
    // Sized for the largest result file up front and trimmed to what arrived, so a larger file is
    // read no further than this.
    out.bytes.resize(largest_result_file);
    errno = 0;
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        const ssize_t n = read(fd, out.bytes.data() + got, out.bytes.size() - got);
        // A signal interrupted the call before any data came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = errno != 0 ? errno : EIO;
            break;
        }
        got += static_cast<std::size_t>(n);
        // Reaching the recorded size saves the extra call that would return 0. A file whose size
        // is given as 0 is read until that 0 comes.
        if (n == 0 || got == size) break;
    }
    close(fd);
    if (out.error != 0) {
        out.bytes.clear();
        return out;
    }
    out.bytes.resize(got);
#endif
    // A size given as 0 with 500 bytes read becomes 500. One of 40000 stays, above the 33591 held,
    // and that difference tells sha256_of the bytes are not the whole file.
    out.size = std::max<std::uint64_t>(out.size, got);
    load_bytes(out);
    return out;
}

// The same result from bytes already in memory. `size` is the full size of their source and may
// exceed `count`; it is raised if it is less than the bytes kept.
read_result read_result_bytes(const unsigned char* bytes, std::size_t count, std::uint64_t size)
{
    read_result out;
    out.opened = true;
    out.bytes.assign(bytes, bytes + std::min(count, largest_result_file));
    out.size = std::max<std::uint64_t>(size, out.bytes.size());
    load_bytes(out);
    return out;
}

// The first cause that applies is worded: kind, then system error, then a recognised foreign
// format, then the loader's report. A later one means little when an earlier one holds, as nothing
// was parsed after a failed read. Empty means the file loaded.
std::string load_failure(const read_result& read)
{
    if (read.kind != file_kind::regular && read.kind != file_kind::folder)
        return not_a_regular_file(read.kind);
    if (read.error != 0)
        return std::string(read.opened ? "cannot read: " : "cannot open: ") +
               std::strerror(read.error);
    if (read.foreign != foreign_kind::none) return not_a_result_file(read.foreign);
    if (!read.file.loaded()) return describe(read.file.report);
    return {};
}

} // namespace trcx
