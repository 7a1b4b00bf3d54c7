// HMAC-SHA-256 and random bytes from OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "platform/crypto.h"

namespace platform {

Sha256Digest HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  if (key.size() > INT_MAX) throw std::runtime_error("HMAC key too long");
  Sha256Digest digest{};
  unsigned int length = 0;
  // OpenSSL wants a non-null key pointer even for an empty key.
  static const uint8_t kEmpty = 0;
  const uint8_t* key_bytes = key.empty() ? &kEmpty : key.data();
  if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), data.data(), data.size(),
           digest.data(), &length) == nullptr ||
      length != digest.size()) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return digest;
}

void RandomBytes(std::span<uint8_t> out) {
  if (out.size() > INT_MAX || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("random source failed");
  }
}

}  // namespace platform
