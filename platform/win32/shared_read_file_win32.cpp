// SharedReadFile over CreateFileW with FILE_SHARE_READ: writers are refused while it is open.
#include <windows.h>

#include "platform/error_text.h"
#include "platform/shared_read_file.h"
#include "platform/win32/file_read.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Reads a file from front to back while keeping others from opening it for writing.
// SharedReadFile::Open gives the handle to the object, which holds it, and with it the lock-out,
// until destroyed. Read goes on where the previous one stopped; Size asks the system anew and
// leaves that position alone.
class Win32SharedReadFile final : public SharedReadFile {
 public:
  explicit Win32SharedReadFile(HANDLE handle) : handle_(handle) {}
  ~Win32SharedReadFile() override { CloseHandle(handle_); }

  std::optional<uint64_t> Size(std::error_code* reason) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) {
      Failed(reason, win32::LastError());
      return std::nullopt;
    }
    return static_cast<uint64_t>(size.QuadPart);
  }

  std::optional<size_t> Read(void* buffer, size_t size, std::error_code* reason) override {
    return win32::ReadFrom(handle_, buffer, size, reason);
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<SharedReadFile> SharedReadFile::Open(const std::string& path,
                                                     std::error_code* reason) {
  // The opening itself fails when someone already has the file open for writing. As
  // FILE_SHARE_DELETE is left out too, the file cannot be renamed or deleted while this handle is
  // open.
  HANDLE handle =
      CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed(reason, win32::LastError());
    return nullptr;
  }
  return std::make_unique<Win32SharedReadFile>(handle);
}

}  // namespace platform
