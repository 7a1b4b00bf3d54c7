// Attribute bits on POSIX: read-only is the absence of write permission; nothing else is kept.
#include <sys/stat.h>

#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/posix/last_error.h"

namespace platform {

bool SetFileAttributeBits(const std::string& path, uint32_t bits, std::error_code* reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed(reason, posix::LastError());
  mode_t mode = st.st_mode & 07777;
  mode = (bits & kAttributeReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
  return chmod(path.c_str(), mode) == 0 || Failed(reason, posix::LastError());
}

std::optional<uint32_t> FileAttributeBits(const std::string& path, std::error_code* reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Failed(reason, posix::LastError());
    return std::nullopt;
  }
  return (st.st_mode & 0222) ? 0u : kAttributeReadOnly;
}

}  // namespace platform
