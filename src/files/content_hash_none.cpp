/*
 * Serves a build without SHA-256: a digest request fails, leaving the array untouched.
 */
#include "trcx/content_hash.hpp"

#include <array>

namespace trcx {

const bool has_sha256 = false;

bool digest_sha256(std::span<const unsigned char>, std::array<unsigned char, 32>&)
{
    return false;
}

} // namespace trcx
