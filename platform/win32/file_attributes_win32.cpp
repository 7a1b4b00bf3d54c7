// Attribute bits through GetFileAttributesW and SetFileAttributesW.
#include <windows.h>

#include "platform/file_attributes.h"
#include "platform/win32/wide_text.h"

namespace platform {

bool SetFileAttributeBits(const std::string& path, uint32_t bits) {
  return SetFileAttributesW(win32::Wide(path).c_str(), bits);
}

std::optional<uint32_t> FileAttributeBits(const std::string& path) {
  const DWORD bits = GetFileAttributesW(win32::Wide(path).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return bits;
}

}  // namespace platform
