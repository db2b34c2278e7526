// Where a translation's text goes: an open stdio stream, or a string in memory, which may be
// given a capacity past which it fails, as a full disk does (for tests and fuzzing); and on the
// way, DOS line ends.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

namespace trcx {

class byte_sink {
  public:
    // Takes `count` bytes; false when they could not all be written.
    virtual bool write(const char* data, std::size_t count) = 0;

  protected:
    ~byte_sink() = default;
};

class stream_sink final : public byte_sink {
  public:
    explicit stream_sink(std::FILE* stream) : stream_(stream) {}
    bool write(const char* data, std::size_t count) override;

  private:
    std::FILE* stream_;
};

// Flushes and closes `stream`; false when an earlier write, the flush or the close failed. The
// error state is read before the close, since some C libraries report a failed last flush only
// there.
bool close_stream(std::FILE* stream);

class memory_sink final : public byte_sink {
  public:
    explicit memory_sink(std::size_t capacity = std::numeric_limits<std::size_t>::max())
        : capacity_(capacity)
    {
    }
    // Keeps what fits in the capacity; false when that is not all of it.
    bool write(const char* data, std::size_t count) override;

    const std::string& text() const { return text_; }

  private:
    std::size_t capacity_;
    std::string text_;
};

// Passes text on with every LF byte written as CR LF, the line ends of DOS text files, each
// piece in one write.
class crlf_sink final : public byte_sink {
  public:
    explicit crlf_sink(byte_sink& out) : out_(out) {}
    bool write(const char* data, std::size_t count) override;

  private:
    byte_sink& out_;
    std::string expanded_;
};

} // namespace trcx
