/*
 * Computes a SHA-256 digest with Nettle, in one pass over bytes already in memory; no step reports
 * an error, so it returns true.
 */
#include "trcx/content_hash.hpp"

#include <array>
#include <nettle/sha2.h>

namespace trcx {

const bool has_sha256 = true;

bool digest_sha256(std::span<const unsigned char> bytes, std::array<unsigned char, 32>& digest)
{
    static_assert(SHA256_DIGEST_SIZE == 32);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    sha256_digest(&context, digest.size(), digest.data());
    return true;
}

} // namespace trcx
