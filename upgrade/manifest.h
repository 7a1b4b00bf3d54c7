// The signed manifest of a served folder: each file's name, size and SHA-256, a sequence number
// that grows with every signing, the signing time, and an Ed25519 signature over all of it.
//
//   HRM upgrade manifest 1
//   sequence 1767512345
//   signed 2027-01-04T07:19:48Z
//   file 1536 <64 hex digits> Bin\a.dll
//   signature <128 hex digits>
//
// Lines end in LF; a name is the rest of its line in the bytes the list gives it (ANSI code page).
// The signature covers every byte before its own line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "upgrade/signature.h"

namespace upgrade {

// A manifest that cannot be read; what() says why.
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ManifestFile {
  std::string name;  // as the list names it
  int64_t size = 0;
  Sha256 sha256{};
};

struct Manifest {
  uint64_t sequence = 0;
  std::string signed_at;  // UTC, as written
  std::vector<ManifestFile> files;
};

// A manifest larger than the biggest list a client takes, or of more files, is refused unread.
inline constexpr size_t kMaxManifestBytes = 16 << 20;
inline constexpr size_t kMaxManifestFiles = 200000;

// The text without its signature line.
std::string FormatManifestBody(const Manifest& manifest);
std::string SignManifest(const Manifest& manifest, const SecretKey& key);

// Reads the body (every line before the signature). Raises ManifestError.
Manifest ParseManifestBody(std::string_view body);

// Checks the signature with `key` first, then reads the body. Raises ManifestError; `bad_signature`
// tells a signature by another key (or over other bytes) from a text that is not a manifest.
Manifest VerifyManifest(std::string_view text, const PublicKey& key, bool* bad_signature = nullptr);

// The files by name, for the client's comparison with the list.
std::unordered_map<std::string, const ManifestFile*> FilesByName(const Manifest& manifest);

}  // namespace upgrade
