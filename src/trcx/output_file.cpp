#include "trcx/output_file.hpp"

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
    return what + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

output_file::output_file(const std::filesystem::path& target) : target_(target)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += ".part-" + std::to_string(random() % 1000000);
        errno = 0;
        stream_ = create_new(candidate);
        if (stream_ != nullptr) {
            temporary_ = candidate;
            sink_ = stream_sink(stream_);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_number_ = errno != 0 ? errno : EIO;
    error_ = message("cannot create", target, error_number_);
}

output_file::~output_file()
{
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool output_file::commit()
{
    if (stream_ == nullptr) return false;
    errno = 0;
    const bool written = close_stream(stream_);
    stream_ = nullptr;
    if (!written) {
        error_number_ = errno != 0 ? errno : EIO;
        error_ = message("cannot write", target_, error_number_);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        const std::error_condition condition = ec.default_error_condition();
        error_number_ = condition.category() == std::generic_category() ? condition.value() : EIO;
        error_ = "cannot write " + target_.string() + ": " + ec.message();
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
