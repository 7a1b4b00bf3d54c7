// The list text the server sends: a header with mode and version, then one line per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace upgrade_server {

struct ListHeader {
  char mode = '0';      // one decimal digit: 0 compare always, 1 only on a new version
  std::string version;  // ANSI bytes; no line breaks or zero bytes
};

struct ListedFile {
  std::string wire_name;  // as the client will request it
  std::filesystem::path path;
  uint64_t size = 0;
  std::string digest;  // 32 lowercase hex digits
  uint32_t attributes = 32;
};

// Throws std::invalid_argument when the mode is not one digit or the version would break the
// header line. `version_utf8` is converted to the ANSI code page.
ListHeader MakeListHeader(int mode, const std::string& version_utf8);

// "M|version" and "name|size|md5|attributes", each line ended by CR LF.
std::string FormatListText(const ListHeader& header, const std::vector<ListedFile>& files);

}  // namespace upgrade_server
