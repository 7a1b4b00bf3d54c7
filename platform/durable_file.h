// Writing a whole file so that it is on the disk, not only in the system's cache, when the call
// returns: what must survive a power cut before something else is deleted.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The file could not be written; the text names the path and the system's reason, which
// reason() also gives as a code.
class DurableWriteError : public std::runtime_error {
 public:
  DurableWriteError(const std::string& text, std::error_code reason)
      : std::runtime_error(text), reason_(reason) {}
  const std::error_code& reason() const { return reason_; }

 private:
  std::error_code reason_;
};

// Creates the file or replaces its content (path in UTF-8) with `bytes`, then flushes it to the
// disk. POSIX: write, fsync of the file and of its folder (for a new name). Windows: WriteFile and
// FlushFileBuffers. Throws DurableWriteError.
void WriteFileDurably(const std::string& path, std::string_view bytes);

// Writes `bytes` durably to a file beside `path` (its name + ".part"), then renames that over
// `path`: a reader of `path` finds its earlier content or the whole new one, never a file written
// in part. A failed write leaves `path` as it was and removes the partial file. Throws
// DurableWriteError naming `path`.
void ReplaceFileDurably(const std::string& path, std::string_view bytes);

}  // namespace platform
