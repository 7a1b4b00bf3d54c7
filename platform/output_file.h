// A file created (or emptied) for writing that others may read but not write while it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace platform {

class OutputFile {
 public:
  // Creates the file or empties an existing one (path in UTF-8); empty on failure, also when
  // another party holds it open for writing. Windows: FILE_SHARE_READ. POSIX has no share modes:
  // an open-file-description write lock keeps out the readers and writers that test for locks.
  // `reason` receives why it failed (error_text.h).
  static std::unique_ptr<OutputFile> Create(const std::string& path,
                                            std::error_code* reason = nullptr);

  virtual ~OutputFile() = default;
  // Sets the file's size up front; the write position stays at the start.
  virtual bool Reserve(uint64_t size, std::error_code* reason = nullptr) = 0;
  virtual bool Write(const void* data, size_t size, std::error_code* reason = nullptr) = 0;
  // Closes the file; false when the last writes could not be completed.
  virtual bool Close(std::error_code* reason = nullptr) = 0;
};

}  // namespace platform
