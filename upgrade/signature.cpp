// Signatures, digests and key files over libsodium: no cryptography of our own.
#include "upgrade/signature.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/output_file.h"
#include "platform/private_file.h"
#include "platform/shared_read_file.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"

namespace upgrade {
namespace {

// The trailing space is part of each tag. ReadKey takes everything after the tag as hex, so a
// separator left out here would reach FromHex and spoil the length.
constexpr char kPublicTag[] = "ed25519-public ";
constexpr char kSecretTag[] = "ed25519-secret ";

// Every function below that calls libsodium runs this first. sodium_init gives 0 the first time
// and 1 when the library is already set up, so only a negative result is a failure and repeated
// calls cost little.
void Initialise() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// The file's first line, at most a few hundred bytes: a key file is never larger.
std::string FirstLine(const std::string& path) {
  // A file that will not open and one whose read fails raise the same error text.
  const auto file = platform::SharedReadFile::Open(path);
  if (!file) throw UpgradeError(texts::kKeyFilePrefix + path + texts::kKeyUnreadableTail);
  // The longest valid line is a secret key's: 15 characters of tag and 128 hex digits, 143 in all,
  // well inside 512.
  std::string text(512, '\0');
  const auto got = file->Read(text.data(), text.size());
  if (!got) throw UpgradeError(texts::kKeyFilePrefix + path + texts::kKeyUnreadableTail);
  text.resize(*got);
  // Without a line ending find_first_of gives npos, and substr then keeps the whole text. Cutting
  // at CR as well as LF accepts a key file saved with Windows line endings.
  return text.substr(0, text.find_first_of("\r\n"));
}

// N is the key's size in bytes, so the line must be the tag and exactly 2 * N hex digits; a
// trailing blank is refused too. A wrong tag and bad hex both fall through to the one error, which
// names the expected kind.
template <size_t N>
std::array<uint8_t, N> ReadKey(const std::string& path, const std::string& tag) {
  const std::string line = FirstLine(path);
  if (line.compare(0, tag.size(), tag) == 0) {
    if (auto key = FromHex<N>(std::string_view(line).substr(tag.size()))) return *key;
  }
  // The last character is dropped so that the message shows the tag without its space.
  throw UpgradeError(texts::kKeyFilePrefix + path + texts::kKeyWrongKindTail +
                     tag.substr(0, tag.size() - 1));
}

}  // namespace

KeyPair GenerateKeyPair() {
  Initialise();
  KeyPair keys;
  crypto_sign_ed25519_keypair(keys.public_key.data(), keys.secret_key.data());
  return keys;
}

Signature Sign(std::string_view message, const SecretKey& key) {
  Initialise();
  Signature signature;
  // The length pointer may be null because a detached Ed25519 signature always fills the 64 bytes
  // of Signature.
  crypto_sign_ed25519_detached(signature.data(), nullptr,
                               reinterpret_cast<const unsigned char*>(message.data()),
                               message.size(), key.data());
  return signature;
}

// libsodium answers 0 for a valid signature and -1 otherwise, hence the comparison that turns it
// into a bool.
bool Verify(std::string_view message, const Signature& signature, const PublicKey& key) {
  Initialise();
  return crypto_sign_ed25519_verify_detached(signature.data(),
                                             reinterpret_cast<const unsigned char*>(message.data()),
                                             message.size(), key.data()) == 0;
}

Sha256 Sha256Of(std::string_view bytes) {
  Initialise();
  Sha256 digest;
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return digest;
}

// Hashes in blocks of 64 KiB, so memory use does not grow with the file. An empty file is not a
// failure: it gives the digest of zero bytes.
std::optional<Sha256> Sha256OfFile(const std::string& path) {
  Initialise();
  const auto file = platform::SharedReadFile::Open(path);
  if (!file) return std::nullopt;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> block(1 << 16);
  for (;;) {
    const auto got = file->Read(block.data(), block.size());
    // A failed read gives no digest at all, since one over the bytes read so far would look like
    // that of a shorter file. A read of zero bytes is the normal end.
    if (!got) return std::nullopt;
    if (*got == 0) break;
    crypto_hash_sha256_update(&state, block.data(), *got);
  }
  Sha256 digest;
  crypto_hash_sha256_final(&state, digest.data());
  return digest;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first: the byte 0xa7 gives 10 and 7, written "a7".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> FromHex(std::string_view text) {
  // The exact length is checked before the loop, which keeps 2 * i + 1 inside the text.
  if (text.size() != N * 2) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case is not a form we write, so it is not one we read
  };
  std::array<uint8_t, N> bytes;
  for (size_t i = 0; i < N; ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

// The template's body is in this source file, so other files can link only against the sizes
// instantiated here: 32 for public keys and SHA-256 digests, 64 for secret keys and signatures.
template std::optional<std::array<uint8_t, 32>> FromHex<32>(std::string_view);
template std::optional<std::array<uint8_t, 64>> FromHex<64>(std::string_view);

PublicKey ReadPublicKeyFile(const std::string& path) {
  return ReadKey<32>(path, kPublicTag);
}

SecretKey ReadSecretKeyFile(const std::string& path) {
  return ReadKey<64>(path, kSecretTag);
}

std::optional<PublicKey> PublicKeySetting(const std::string& value, const std::string& folder) {
  if (value.empty()) return std::nullopt;
  // Only the first two characters decide: "/etc/a.key" and "C:\a.key" are used as given, while
  // "keys\a.key" is put below the folder.
  const bool rooted = value[0] == '/' || value[0] == '\\' || (value.size() > 1 && value[1] == ':');
  return ReadPublicKeyFile(rooted ? value : platform::WithSeparator(folder) + value);
}

void WriteKeyFiles(const KeyPair& keys, const std::string& public_path,
                   const std::string& secret_path) {
  std::error_code reason;
  // The secret key goes first, so a failure here raises before the public file is touched.
  if (!platform::WritePrivateFile(secret_path, kSecretTag + Hex(keys.secret_key) + "\n", &reason))
    throw UpgradeError(texts::kKeyFilePrefix + secret_path + texts::kKeyUnwritableTail +
                       platform::ErrorText(reason));
  const std::string text = kPublicTag + Hex(keys.public_key) + "\n";
  const auto file = platform::OutputFile::Create(public_path, &reason);
  const bool written = file && file->Write(text.data(), text.size(), &reason);
  // The public file counts as written only once Close has succeeded too; whichever step fails
  // leaves its cause in reason for the message.
  if (!written || !file->Close(&reason))
    throw UpgradeError(texts::kKeyFilePrefix + public_path + texts::kKeyUnwritableTail +
                       platform::ErrorText(reason));
}

}  // namespace upgrade
