// Signing the served folder and reading the manifest back.
#include "upgrade_server/site_manifest.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/console_text.h"
#include "platform/durable_file.h"
#include "upgrade/manifest.h"
#include "upgrade_server/file_catalog.h"

namespace upgrade_server {
namespace fs = std::filesystem;
namespace {

// ReplaceFileDurably's name for the file it is writing.
constexpr char kPartSuffix[] = ".part";

// Writes and reads the signed manifest kept in the root of the served folder. SignFolder lists the
// folder through a FileCatalog, hashes each listed file, picks a sequence number above the one
// PreviousSequence finds, and replaces the manifest with the signed text. ReadManifestFile loads
// that text without verifying it; PreviousSequence does the verifying. IsManifestFile lets the
// folder scan leave the manifest out, so it never lists itself.
std::string UtcText(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Returns 0 when there is no manifest or it cannot be read or verified, so the caller's + 1 still
// works.
uint64_t PreviousSequence(const fs::path& root, const upgrade::SecretKey& key) {
  upgrade::PublicKey public_key;
  // An Ed25519 secret key carries its public half at its end.
  std::copy(key.begin() + 32, key.end(), public_key.begin());
  try {
    const auto text = ReadManifestFile(root);
    return text ? upgrade::VerifyManifest(*text, public_key).sequence : 0;
  } catch (const std::exception&) {
    return 0;  // another key's or a damaged manifest says nothing about ours
  }
}

}  // namespace

// The whole relative path is compared, so a file of the same name in a subfolder does not match.
bool IsManifestFile(const fs::path& relative) {
  return relative == kManifestFileName || relative == std::string(kManifestFileName) + kPartSuffix;
}

uint64_t SignFolder(const fs::path& root, const upgrade::SecretKey& key,
                    std::chrono::system_clock::time_point now) {
  // Only the file entries are used below, not the list text, so a default header is enough.
  FileCatalog catalog(root, ListHeader{}, [](const std::string&) {});
  const auto listed = catalog.Current();
  upgrade::Manifest manifest;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
  // If the last sequence was 1700000000 and the clock now says 1699999000, the result is
  // 1700000001.
  manifest.sequence =
      std::max<uint64_t>(PreviousSequence(root, key) + 1, static_cast<uint64_t>(seconds.count()));
  manifest.signed_at = UtcText(now);
  for (const ListedFile& file : listed->files) {
    const auto sha256 = upgrade::Sha256OfFile(platform::PathUtf8(file.path));
    // Throwing here, before the replacement, leaves the earlier manifest in place.
    if (!sha256) throw std::runtime_error("cannot read " + platform::PathUtf8(file.path));
    manifest.files.push_back({file.wire_name, static_cast<int64_t>(file.size), *sha256});
  }
  // Whole or not at all, so `serve` never hands out half a manifest.
  platform::ReplaceFileDurably(platform::PathUtf8(root / kManifestFileName),
                               upgrade::SignManifest(manifest, key));
  return manifest.sequence;
}

std::optional<std::string> ReadManifestFile(const fs::path& root) {
  const fs::path path = root / kManifestFileName;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error) throw std::runtime_error("cannot read " + platform::PathUtf8(path));
  // The size is checked before reading, so an oversized file is not loaded into memory.
  if (size > upgrade::kMaxManifestBytes)
    throw std::runtime_error(platform::PathUtf8(path) + " is larger than 16 MiB");
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + platform::PathUtf8(path));
  return text;
}

}  // namespace upgrade_server
