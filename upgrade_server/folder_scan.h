// A cheap look at the served folder: names, sizes and times, no file contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace upgrade_server {

struct FolderEntry {
  std::string wire_name;
  std::filesystem::path path;
  uint64_t size = 0;
  std::filesystem::file_time_type modified;

  bool operator==(const FolderEntry&) const = default;
};

struct FolderScan {
  std::vector<FolderEntry> entries;  // ordered by wire name
  std::vector<std::string> skipped;  // why a file below the root is not served

  bool operator==(const FolderScan&) const = default;
};

// Every regular file below `root`, followed through symbolic links only while they stay inside
// it. Files that clients could not name, or larger than the list's 32-bit signed size, are
// skipped with a reason. Throws std::filesystem::filesystem_error when the root cannot be read.
FolderScan ScanFolder(const std::filesystem::path& root);

// Whether `path`, with every link resolved, lies below the canonical folder `canonical_root`.
bool StaysInside(const std::filesystem::path& canonical_root, const std::filesystem::path& path);

}  // namespace upgrade_server
