// One file of the server's list: its relative name, size, attribute bits and MD5 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace upgrade {

class TTWFileObject {
 public:
  std::string FileName;  // relative to AppPath, backslashes as the list gives them
  int32_t FileSize = 0;
  int32_t Attributes = 0;  // Windows attribute bits to give the written file
  std::string Digest;      // the server's MD5 text
  // The name's bytes exactly as the list line gave them (ANSI code page): what a request names.
  // FileName is their UTF-8 text, which cannot carry bytes the code page does not define.
  std::string list_name;

  // Reads name|size|md5|attributes (further fields ignored). Raises UpgradeError for fewer than
  // four fields, a size or attribute field that is not a 32-bit decimal integer, or a name that
  // IsAllowedName refuses.
  void LoadFromLine(std::string_view line);

  // True when a file (not a folder) is at `path` with FileSize bytes and exactly the MD5 text
  // Digest; the digest is computed only when the size matches. Raises UpgradeError when the file
  // exists but cannot be opened for reading.
  bool IsCurrent(const std::string& path) const;
};

}  // namespace upgrade
