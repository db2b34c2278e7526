// Files told apart by their bytes: the SHA-256 of what a file holds, as lower-case hex, through
// a cryptography library (Nettle on Linux, the system's CNG on Windows). A build for a target
// with neither has no digests: has_sha256 is false there and every digest is empty.
#pragma once

#include "trcx/file_reading.hpp"

#include <span>
#include <string>

namespace trcx {

extern const bool has_sha256;

// 64 hex digits; empty when this build has no SHA-256 or it fails.
std::string sha256_hex(std::span<const unsigned char> bytes);

// The digest of a file read whole: empty when it could not be read, or holds more bytes than a
// result file can (only those are read, so the digest would not be the file's).
std::string sha256_of(const read_result& read);

} // namespace trcx
