// A file opened for reading that lets other readers in but keeps writers out while it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

class SharedReadFile {
 public:
  // Opens an existing file (path in UTF-8). Empty when it is missing, unreadable, or another
  // process holds it open for writing. Windows: FILE_SHARE_READ only. POSIX has no share modes:
  // the nearest sound form is a shared advisory lock, which fails while a writer holds its lock.
  // `reason` receives why it failed (error_text.h).
  static std::unique_ptr<SharedReadFile> Open(const std::string& path,
                                              std::error_code* reason = nullptr);

  virtual ~SharedReadFile() = default;
  virtual std::optional<uint64_t> Size(std::error_code* reason = nullptr) = 0;
  // Reads up to `size` bytes; 0 at the end of the file, empty on a read error.
  virtual std::optional<size_t> Read(void* buffer, size_t size,
                                     std::error_code* reason = nullptr) = 0;
};

}  // namespace platform
