// The challenge-response login: the client proves it knows the password without sending it.
#pragma once

#include <span>
#include <string_view>

#include "dataserver/wire/protocol.h"
#include "platform/crypto.h"

namespace dataserver {

// HMAC-SHA-256 of the server's nonce keyed by the password (UTF-8 bytes).
platform::Sha256Digest LoginProof(std::string_view password,
                                  std::span<const uint8_t, kNonceBytes> nonce);

// Compares two proofs in time independent of where they differ.
bool ProofsEqual(std::span<const uint8_t, kProofBytes> a, std::span<const uint8_t, kProofBytes> b);

}  // namespace dataserver
