// Ed25519 signatures and SHA-256 digests of upgrade manifests, through libsodium, and the key
// files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upgrade {

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;
using Signature = std::array<uint8_t, 64>;
using Sha256 = std::array<uint8_t, 32>;

struct KeyPair {
  PublicKey public_key;
  SecretKey secret_key;
};

KeyPair GenerateKeyPair();
Signature Sign(std::string_view message, const SecretKey& key);
bool Verify(std::string_view message, const Signature& signature, const PublicKey& key);

Sha256 Sha256Of(std::string_view bytes);
// SHA-256 of a file's bytes; none when it cannot be read.
std::optional<Sha256> Sha256OfFile(const std::string& path);

// Lowercase hex, and back (none for another length or a non-hex digit).
std::string Hex(const uint8_t* bytes, size_t size);
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
  return Hex(bytes.data(), N);
}
template <size_t N>
std::optional<std::array<uint8_t, N>> FromHex(std::string_view text);

// Key files are one line, "ed25519-public HEX" or "ed25519-secret HEX". Reading raises
// UpgradeError naming the file and what is wrong; writing a secret key makes a file only its
// owner may read (mode 0600 where the system has modes) and raises when it cannot.
PublicKey ReadPublicKeyFile(const std::string& path);
SecretKey ReadSecretKeyFile(const std::string& path);
// The PublicKey setting of the window and the check library: a key file's path, relative to the
// program folder unless it starts at a root or a drive. None for an empty setting; raises
// UpgradeError when the file cannot give a key, so a site's key is never silently dropped.
std::optional<PublicKey> PublicKeySetting(const std::string& value, const std::string& folder);
void WriteKeyFiles(const KeyPair& keys, const std::string& public_path,
                   const std::string& secret_path);

}  // namespace upgrade
