// The site's signed manifest of the served folder: written by `sign` into the folder, read back
// by `serve` for the clients that ask for it. The file itself is never served or listed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "upgrade/signature.h"

namespace upgrade_server {

inline constexpr char kManifestFileName[] = "UpgradeManifest.signed";

// Whether `relative` (below the served root) is the manifest or its file being written.
bool IsManifestFile(const std::filesystem::path& relative);

// Signs every file the folder serves now, with a sequence number above that of the manifest
// there (when it was signed by the same key) and at least the seconds since 1970, so a lost
// manifest is no reason for a smaller number. Replaces the manifest whole. Returns its sequence
// number; throws std::exception with the reason.
uint64_t SignFolder(const std::filesystem::path& root, const upgrade::SecretKey& key,
                    std::chrono::system_clock::time_point now);

// The manifest's text; none when the folder has none. Throws when it is larger than a client
// takes or cannot be read.
std::optional<std::string> ReadManifestFile(const std::filesystem::path& root);

}  // namespace upgrade_server
