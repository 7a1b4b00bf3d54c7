// OutputFile over CreateFileW with FILE_SHARE_READ: readers may look, writers are refused.
#include <windows.h>

#include "platform/error_text.h"
#include "platform/output_file.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Writes a file from front to back through one handle. Create empties or makes the file and gives
// the handle to the object; Reserve may then set the length up front, Write continues at the file
// pointer, and Close tells whether closing worked. An object destroyed without Close still closes
// its handle, but the result is lost.
class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // Moves to `size`, makes that the end of the file and goes back to 0, where the next Write
  // starts. It belongs before the first Write: later, new bytes would land on top of the earlier
  // ones.
  bool Reserve(uint64_t size, std::error_code* reason) override {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER start = {};
    return (SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle_) &&
            SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) ||
           Failed(reason, win32::LastError());
  }

  bool Write(const void* data, size_t size, std::error_code* reason) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      // WriteFile counts in a DWORD, so large data goes in pieces: 2.5 GiB takes calls of 1, 1 and
      // 0.5 GiB when each is written in full.
      const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(handle_, bytes, want, &written, nullptr))
        return Failed(reason, win32::LastError());
      // Nothing written without an error: the device takes no more.
      if (written == 0) return Failed(reason, std::make_error_code(std::errc::no_space_on_device));
      bytes += written;
      size -= written;
    }
    return true;
  }

  bool Close(std::error_code* reason) override {
    HANDLE handle = handle_;
    // Cleared before the close, so that the destructor does not close the handle a second time,
    // even if this close fails.
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) || Failed(reason, win32::LastError());
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, std::error_code* reason) {
  HANDLE handle = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed(reason, win32::LastError());
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(handle);
}

}  // namespace platform
