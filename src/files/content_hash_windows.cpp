/*
 * Computes a SHA-256 digest through Windows CNG, with an algorithm handle and a hash handle that
 * live for one call.
 */
#include "trcx/content_hash.hpp"

#include <array>
#include <climits>
#include <windows.h>
// After windows.h, which declares the types it uses.
#include <bcrypt.h>

namespace trcx {

const bool has_sha256 = true;

bool digest_sha256(std::span<const unsigned char> bytes, std::array<unsigned char, 32>& digest)
{
    // BCryptHashData takes a ULONG length, 32 bits on Windows, so a longer input is refused rather
    // than cut short by the cast below.
    if (bytes.size() > ULONG_MAX) return false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done =
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()),
                                      static_cast<ULONG>(bytes.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // Still null when BCryptCreateHash failed; the hash goes before the provider it was made from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return done;
}

} // namespace trcx
