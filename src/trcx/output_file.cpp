#include "trcx/output_file.hpp"

#include "trcx/file_name.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace trcx {

namespace {

// A new file of our own, never one that exists: a name taken by another writer is skipped.
std::FILE* create_new(const std::filesystem::path& path)
{
#ifdef _WIN32
    const int fd =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) close(fd);
    return stream;
#endif
}

std::FILE* open_existing(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

} // namespace

output_file::output_file(const std::filesystem::path& target) : target_(target)
{
    // A device or a pipe is written where it is: renaming a file over it would replace it.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        errno = 0;
        stream_ = open_existing(target);
        opened_ = stream_ != nullptr;
        if (!opened_) fail("cannot open", errno);
        return;
    }
    // "SCAN01.part-0.TXT": beside the target, marked as unfinished, with its extension. A name
    // another writer holds, or a run that was killed left, is passed over: the file is created
    // only where none is, never through a link.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path name = target.stem();
        name += ".part-" + std::to_string(attempt);
        name += target.extension();
        const std::filesystem::path candidate = target.parent_path() / name;
        errno = 0;
        stream_ = create_new(candidate);
        if (stream_ != nullptr) {
            opened_ = true;
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST) break;
    }
    fail("cannot create", errno);
}

output_file::~output_file()
{
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void output_file::fail(const char* what, int error)
{
    if (failed_) return;
    failed_ = true;
    error_number_ = error != 0 ? error : EIO;
    error_ = std::string(what) + " " + name_of(target_) + ": " + std::strerror(error_number_);
}

bool output_file::write(const char* data, std::size_t count)
{
    if (stream_ == nullptr || failed_) return false;
    errno = 0;
    if (std::fwrite(data, 1, count, stream_) == count) return true;
    fail("cannot write", errno);
    return false;
}

void output_file::close()
{
    if (stream_ == nullptr) return;
    errno = 0;
    if (!close_stream(stream_)) fail("cannot write", errno);
    stream_ = nullptr;
}

bool output_file::commit()
{
    close();
    if (!opened_ || failed_) return false;
    if (temporary_.empty()) return true; // written in place
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        const std::error_condition condition = ec.default_error_condition();
        fail("cannot write",
             condition.category() == std::generic_category() ? condition.value() : EIO);
        return false;
    }
    temporary_.clear();
    return true;
}

bool crlf_sink::write(const char* data, std::size_t count)
{
    expanded_.clear();
    for (const char* end = data + count; data < end;) {
        const auto* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
        if (lf == nullptr) lf = end;
        expanded_.append(data, lf);
        if (lf < end) expanded_.append("\r\n");
        data = lf + 1;
    }
    return out_.write(expanded_.data(), expanded_.size());
}

} // namespace trcx
