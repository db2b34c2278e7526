/*
 * Computes a SHA-256 digest with OpenSSL's one-shot EVP_Digest, and reports success only when the
 * length written is the array's 32 bytes.
 */
#include "trcx/content_hash.hpp"

#include <array>
#include <openssl/evp.h>

namespace trcx {

const bool has_sha256 = true;

bool sha256_digest(std::span<const unsigned char> bytes, std::array<unsigned char, 32>& digest)
{
    unsigned int size = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) ==
               1 &&
           size == digest.size();
}

} // namespace trcx
