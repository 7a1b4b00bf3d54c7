// A file read for sending to a client socket, straight from the file system where it allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

class ServedFile {
 public:
  enum class SendStatus { kSent, kWouldBlock, kUnsupported, kFailed };
  struct SendResult {
    SendStatus status;
    size_t bytes = 0;             // sent, when kSent
    std::error_code reason = {};  // why, when kFailed; none when the file ended early
  };

  // Opens an existing regular file (path in UTF-8) for reading; others may keep reading and
  // writing it. Empty when it is missing, a folder or unreadable; `reason` receives why
  // (error_text.h).
  static std::unique_ptr<ServedFile> Open(const std::string& path,
                                          std::error_code* reason = nullptr);

  virtual ~ServedFile() = default;
  // The size when the file was opened.
  virtual uint64_t Size() const = 0;
  // Reads up to `size` bytes from the current position; 0 at the end, empty on a read error.
  virtual std::optional<size_t> Read(void* buffer, size_t size,
                                     std::error_code* reason = nullptr) = 0;
  // Sends up to `count` bytes from the current position to a connected non-blocking stream socket
  // (its native handle) without copying them through this process (Linux: sendfile). kUnsupported
  // where the system has no such call: the caller reads and writes instead.
  virtual SendResult SendTo(uintptr_t socket, size_t count) = 0;
};

// The Windows attribute bits a client should give its copy of the file: the file's own settable
// bits on Windows, 32 (archive) where the file system keeps none.
uint32_t ServedAttributes(const std::string& path);

}  // namespace platform
