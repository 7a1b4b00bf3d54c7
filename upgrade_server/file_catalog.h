// The served list, kept between requests and rebuilt when the folder changes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade_server/folder_scan.h"
#include "upgrade_server/list_text.h"

namespace upgrade_server {

// One built list: its text and its files, shared by every connection that is sending it.
struct Catalog {
  std::string text;
  std::vector<ListedFile> files;  // ordered by wire name

  // The listed file of that name, or null.
  const ListedFile* Find(std::string_view wire_name) const;
};

class FileCatalog {
 public:
  using Warn = std::function<void(const std::string&)>;

  FileCatalog(std::filesystem::path root, ListHeader header, Warn warn);

  // The list for the folder as it is now. Each call rescans names, sizes and times; the digests
  // are computed again only for files whose size or time changed. Throws when the root cannot be
  // read. Safe to call from several threads.
  std::shared_ptr<const Catalog> Current();

  // The list built last, for file requests, which follow a list request; built now if none was.
  std::shared_ptr<const Catalog> Latest();

  const std::filesystem::path& canonical_root() const { return canonical_root_; }

 private:
  std::shared_ptr<const Catalog> Build(const FolderScan& scan);
  const ListedFile* Unchanged(const FolderEntry& entry) const;

  const std::filesystem::path canonical_root_;
  const ListHeader header_;
  const Warn warn_;

  std::mutex mutex_;
  FolderScan last_scan_;
  std::shared_ptr<const Catalog> catalog_;
  bool complete_ = false;  // every scanned file made it into catalog_
};

}  // namespace upgrade_server
