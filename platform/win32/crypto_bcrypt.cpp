// HMAC-SHA-256 and random bytes from Windows CNG (bcrypt).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <stdexcept>

#include "platform/crypto.h"

namespace platform {
namespace {

// Success and informational codes are zero or above; warnings and errors have the top bit set and
// so are negative.
bool Ok(NTSTATUS status) {
  return status >= 0;
}

// Owns the provider handle, so each way out of HmacSha256 closes it, throws included. Copying is
// deleted because two owners would close one handle twice.
class HmacAlgorithm {
 public:
  HmacAlgorithm() {
    // The HMAC flag is what lets BCryptCreateHash take a key. If opening fails the constructor
    // throws, and the destructor does not run on the null handle.
    if (!Ok(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                        BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
      throw std::runtime_error("HMAC-SHA-256 provider unavailable");
    }
  }
  ~HmacAlgorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
  HmacAlgorithm(const HmacAlgorithm&) = delete;
  HmacAlgorithm& operator=(const HmacAlgorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

Sha256Digest HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  // CNG takes lengths as ULONG, so a longer input would be cut short by the casts below.
  if (key.size() > ULONG_MAX || data.size() > ULONG_MAX) {
    throw std::runtime_error("HMAC input too long");
  }
  HmacAlgorithm algorithm;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // CNG reads the key but declares it non-const.
  auto* key_bytes = const_cast<PUCHAR>(key.data());
  if (!Ok(BCryptCreateHash(algorithm.get(), &hash, nullptr, 0, key_bytes,
                           static_cast<ULONG>(key.size()), 0))) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  Sha256Digest digest{};
  // The digest is finished only if the data went in, and the outcome is kept so that the hash is
  // destroyed before anything is thrown.
  const bool ok = Ok(BCryptHashData(hash, const_cast<PUCHAR>(data.data()),
                                    static_cast<ULONG>(data.size()), 0)) &&
                  Ok(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  if (!ok) throw std::runtime_error("HMAC-SHA-256 failed");
  return digest;
}

void RandomBytes(std::span<uint8_t> out) {
  // A null algorithm handle is allowed only together with the system-preferred flag.
  if (out.size() > ULONG_MAX ||
      !Ok(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    throw std::runtime_error("random source failed");
  }
}

}  // namespace platform
