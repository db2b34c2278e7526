/*
 * Sends bytes to a stdio stream, a bounded string or, with line ends widened, another sink; each
 * write returns whether all were taken.
 */
#include "trcx/byte_sink.hpp"

#include <algorithm>
#include <cstring>

namespace trcx {

bool stream_sink::write(const char* data, std::size_t count)
{
    return std::fwrite(data, 1, count, stream_) == count;
}

bool close_stream(std::FILE* stream)
{
    // ferror also catches a write that failed earlier. fclose stands first below so that the
    // stream is closed even then.
    const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    return std::fclose(stream) == 0 && flushed;
}

bool memory_sink::write(const char* data, std::size_t count)
{
    const std::size_t room = capacity_ - text_.size();
    // With capacity 10 and 8 bytes held, a write of 5 appends 2 and returns false.
    text_.append(data, std::min(count, room));
    return count <= room;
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
