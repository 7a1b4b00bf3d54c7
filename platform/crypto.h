// Keyed hashing and random bytes for challenge-response logins.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// HMAC-SHA-256 (RFC 2104) of `data` keyed by `key`. Throws std::runtime_error when the
// system's crypto library fails.
Sha256Digest HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Fills `out` from the system's cryptographic random source; throws std::runtime_error on failure.
void RandomBytes(std::span<uint8_t> out);

}  // namespace platform
