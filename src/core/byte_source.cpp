/*
 * Fills the caller's buffer from a C stream or a memory block; near the block's end the count is
 * cut short.
 */
#include "trcx/byte_source.hpp"

#include <algorithm>

namespace trcx {

std::size_t stream_source::read(unsigned char* out, std::size_t count)
{
    return std::fread(out, 1, count, stream_);
}

std::size_t memory_source::read(unsigned char* out, std::size_t count)
{
    const std::size_t n = std::min(count, size_ - position_);
    std::copy_n(data_ + position_, n, out);
    position_ += n;
    return n;
}

} // namespace trcx
