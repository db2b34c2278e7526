#include "trcx/output_file.hpp"

#include "trcx/file_name.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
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

std::string message(const std::string& what, const std::filesystem::path& path, int error)
{
    return what + " " + name_of(path) + ": " + std::strerror(error);
}

} // namespace

output_file::output_file(const std::filesystem::path& target) : target_(target)
{
    // "SCAN01.part-123456.TXT": beside the target, marked as unfinished, with its extension.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target;
        candidate.replace_filename(target.stem().string() + ".part-" +
                                   std::to_string(random() % 1000000) +
                                   target.extension().string());
        errno = 0;
        stream_ = create_new(candidate);
        if (stream_ != nullptr) {
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = message("cannot create", target, errno);
}

output_file::~output_file()
{
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool output_file::write(const char* data, std::size_t count)
{
    if (stream_ == nullptr || failed_) return false;
    errno = 0;
    if (std::fwrite(data, 1, count, stream_) == count) return true;
    failed_ = true;
    error_ = message("cannot write", target_, errno != 0 ? errno : EIO);
    return false;
}

std::filesystem::path output_file::hand_over()
{
    if (stream_ != nullptr) {
        errno = 0;
        if (!close_stream(stream_) && !failed_) {
            failed_ = true;
            error_ = message("cannot write", target_, errno != 0 ? errno : EIO);
        }
        stream_ = nullptr;
    }
    return temporary_;
}

bool output_file::commit()
{
    hand_over();
    if (temporary_.empty() || failed_) return false;
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        error_ = "cannot write " + name_of(target_) + ": " + ec.message();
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
