// List cache: a rescan of names, sizes and times decides whether digests must be computed again.
#include "upgrade_server/file_catalog.h"

#include <algorithm>

#include "platform/console_text.h"
#include "platform/served_file.h"
#include "upgrade/md5.h"

namespace upgrade_server {
namespace fs = std::filesystem;

const ListedFile* Catalog::Find(std::string_view wire_name) const {
  const auto it = std::lower_bound(
      files.begin(), files.end(), wire_name,
      [](const ListedFile& file, std::string_view name) { return file.wire_name < name; });
  return it != files.end() && it->wire_name == wire_name ? &*it : nullptr;
}

FileCatalog::FileCatalog(fs::path root, ListHeader header, Warn warn)
    : canonical_root_(fs::canonical(root)), header_(std::move(header)), warn_(std::move(warn)) {}

std::shared_ptr<const Catalog> FileCatalog::Current() {
  FolderScan scan = ScanFolder(canonical_root_);
  std::lock_guard lock(mutex_);
  if (catalog_ != nullptr && complete_ && scan == last_scan_) return catalog_;
  for (const std::string& reason : scan.skipped)
    if (std::find(last_scan_.skipped.begin(), last_scan_.skipped.end(), reason) ==
        last_scan_.skipped.end())
      warn_("not served: " + reason);
  complete_ = true;
  catalog_ = Build(scan);
  last_scan_ = std::move(scan);
  return catalog_;
}

std::shared_ptr<const Catalog> FileCatalog::Latest() {
  {
    std::lock_guard lock(mutex_);
    if (catalog_ != nullptr) return catalog_;
  }
  return Current();
}

// The entry of the previous list for a file whose name, size and time are still the same.
const ListedFile* FileCatalog::Unchanged(const FolderEntry& entry) const {
  if (catalog_ == nullptr) return nullptr;
  const auto it = std::lower_bound(
      last_scan_.entries.begin(), last_scan_.entries.end(), entry.wire_name,
      [](const FolderEntry& old, const std::string& name) { return old.wire_name < name; });
  if (it == last_scan_.entries.end() || !(*it == entry)) return nullptr;
  return catalog_->Find(entry.wire_name);
}

std::shared_ptr<const Catalog> FileCatalog::Build(const FolderScan& scan) {
  auto catalog = std::make_shared<Catalog>();
  for (const FolderEntry& entry : scan.entries) {
    if (const ListedFile* known = Unchanged(entry)) {
      catalog->files.push_back(*known);
      continue;
    }
    const std::string path = platform::PathUtf8(entry.path);
    std::string digest = upgrade::DigestFileHex(path);
    std::error_code error;
    const bool same = fs::file_size(entry.path, error) == entry.size && !error &&
                      fs::last_write_time(entry.path, error) == entry.modified && !error;
    if (digest.empty() || !same) {
      // Being written, or gone since the scan: left out of this list and looked at again on the
      // next request.
      warn_("not served for now: " + path + ": changing or unreadable");
      complete_ = false;
      continue;
    }
    catalog->files.push_back({entry.wire_name, entry.path, entry.size, std::move(digest),
                              platform::ServedAttributes(path)});
  }
  catalog->text = FormatListText(header_, catalog->files);
  return catalog;
}

}  // namespace upgrade_server
