// Walk of the served folder that admits only files a client can name and the server may serve.
#include "upgrade_server/folder_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/console_text.h"
#include "platform/error_text.h"
#include "upgrade_server/served_name.h"
#include "upgrade_server/site_manifest.h"

namespace upgrade_server {
namespace fs = std::filesystem;

bool StaysInside(const fs::path& canonical_root, const fs::path& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  if (error) return false;
  auto root_it = canonical_root.begin();
  auto it = resolved.begin();
  for (; root_it != canonical_root.end(); ++root_it, ++it) {
    if (root_it->empty()) continue;  // the empty last element of a root ending in a separator
    if (it == resolved.end() || *it != *root_it) return false;
  }
  return it != resolved.end();
}

FolderScan ScanFolder(const fs::path& root) {
  const fs::path canonical_root = fs::canonical(root);
  FolderScan scan;
  // Links to folders are not followed: a link loop or a link out of the root must not be walked.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(canonical_root)) {
    const fs::path relative = entry.path().lexically_relative(canonical_root);
    // The manifest describes the served files and is not one of them.
    if (IsManifestFile(relative)) continue;
    std::error_code error;
    if (entry.is_symlink(error)) {
      if (!StaysInside(canonical_root, entry.path())) {
        scan.skipped.push_back(platform::PathUtf8(relative) +
                               ": link leads outside the served folder");
        continue;
      }
    }
    if (!entry.is_regular_file(error)) continue;
    const uintmax_t size = entry.file_size(error);
    const fs::file_time_type modified = entry.last_write_time(error);
    if (error) {
      scan.skipped.push_back(platform::PathUtf8(relative) + ": " + platform::ErrorText(error));
      continue;
    }
    if (size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max())) {
      scan.skipped.push_back(platform::PathUtf8(relative) +
                             ": larger than a list line can announce");
      continue;
    }
    try {
      scan.entries.push_back({WireName(relative), entry.path(), size, modified});
    } catch (const UnservableName& problem) {
      scan.skipped.push_back(platform::PathUtf8(relative) + ": " + problem.what());
    }
  }
  std::sort(scan.entries.begin(), scan.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.wire_name < b.wire_name; });
  return scan;
}

}  // namespace upgrade_server
