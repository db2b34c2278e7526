#include "trcx/content_hash.hpp"

#include <array>

namespace trcx {

// The 32 bytes of the digest, from the library of the system built for; false when this build has
// no SHA-256 or it fails.
bool digest_sha256(std::span<const unsigned char> bytes, std::array<unsigned char, 32>& digest);

std::string sha256_hex(std::span<const unsigned char> bytes)
{
    std::array<unsigned char, 32> digest{};
    if (!digest_sha256(bytes, digest)) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(2 * digest.size(), '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    return hex;
}

std::string sha256_of(const read_result& read)
{
    if (!read.opened || read.error != 0 || read.size != read.bytes.size()) return {};
    return sha256_hex(read.bytes);
}

} // namespace trcx
