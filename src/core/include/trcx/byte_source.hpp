// Where the reader takes a result file's bytes from: an open stdio stream, or bytes already in
// memory (for tools that hold the file, for bindings, and for fuzzing).
#pragma once

#include <cstddef>
#include <cstdio>

namespace trcx {

class byte_source {
  public:
    // Copies up to `count` bytes to `out` and returns how many arrived; fewer than asked means
    // the end of the data or a read error.
    virtual std::size_t read(unsigned char* out, std::size_t count) = 0;

  protected:
    ~byte_source() = default;
};

class stream_source final : public byte_source {
  public:
    explicit stream_source(std::FILE* stream) : stream_(stream) {}
    std::size_t read(unsigned char* out, std::size_t count) override;

  private:
    std::FILE* stream_;
};

class memory_source final : public byte_source {
  public:
    memory_source(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t read(unsigned char* out, std::size_t count) override;

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace trcx
