// Login proof computation and constant-time comparison.
#include "dataserver/wire/login_proof.h"

namespace dataserver {

// The password is the key and the nonce the message, so a proof made for one nonce doesn't fit
// another.
platform::Sha256Digest LoginProof(std::string_view password,
                                  std::span<const uint8_t, kNonceBytes> nonce) {
  return platform::HmacSha256({reinterpret_cast<const uint8_t*>(password.data()), password.size()},
                              nonce);
}

bool ProofsEqual(std::span<const uint8_t, kProofBytes> a, std::span<const uint8_t, kProofBytes> b) {
  uint8_t difference = 0;
  // Collects differing bits without leaving early; the result stays 0 only if all bytes match.
  for (size_t i = 0; i < kProofBytes; ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace dataserver
