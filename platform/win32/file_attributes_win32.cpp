// Attribute bits through GetFileAttributesW and SetFileAttributesW.
#include <windows.h>

#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {

// Sets and reads a file's attribute bits by path, with one system call for either. When the call
// is refused, the thread's last error goes to Failed along with the caller's `reason`.
bool SetFileAttributeBits(const std::string& path, uint32_t bits, std::error_code* reason) {
  return SetFileAttributesW(win32::Wide(path).c_str(), bits) || Failed(reason, win32::LastError());
}

std::optional<uint32_t> FileAttributeBits(const std::string& path, std::error_code* reason) {
  const DWORD bits = GetFileAttributesW(win32::Wide(path).c_str());
  // The failure value has all bits set, so it must be caught here or it would pass for a file with
  // all attributes.
  if (bits == INVALID_FILE_ATTRIBUTES) {
    Failed(reason, win32::LastError());
    return std::nullopt;
  }
  return bits;
}

}  // namespace platform
