// ServedFile over CreateFileW; sockets are fed by reading, the attributes are the file's own.
#include <windows.h>

#include "platform/error_text.h"
#include "platform/served_file.h"
#include "platform/win32/file_read.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Opens a file for serving and notes its size at that moment. ServedFile::Open turns folders away
// and gives handle and size to the object, which closes the handle when destroyed. SendTo answers
// kUnsupported whatever it is given, so the bytes have to be fetched with Read. ServedAttributes
// stands apart and works by path, without an open file.
class Win32ServedFile final : public ServedFile {
 public:
  Win32ServedFile(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
  ~Win32ServedFile() override { CloseHandle(handle_); }

  // The size at opening. Others may write to the file meanwhile, so Read can deliver fewer or more
  // bytes than this.
  uint64_t Size() const override { return size_; }

  std::optional<size_t> Read(void* buffer, size_t size, std::error_code* reason) override {
    return win32::ReadFrom(handle_, buffer, size, reason);
  }

  SendResult SendTo(uintptr_t, size_t) override { return {SendStatus::kUnsupported, 0}; }

 private:
  HANDLE handle_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ServedFile> ServedFile::Open(const std::string& path, std::error_code* reason) {
  // Sharing all three lets others write, rename or delete the file while it is being served.
  HANDLE handle = CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed(reason, win32::LastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  std::error_code refusal;
  if (!GetFileInformationByHandle(handle, &info))
    refusal = win32::LastError();
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    refusal = std::make_error_code(std::errc::is_a_directory);
  // No object owns the handle yet, so it is closed here. The reason was stored beforehand, out of
  // reach of CloseHandle.
  if (refusal) {
    CloseHandle(handle);
    Failed(reason, refusal);
    return nullptr;
  }
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High part 1 and low
  // part 5 give 4294967301.
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return std::make_unique<Win32ServedFile>(handle, size);
}

uint32_t ServedAttributes(const std::string& path) {
  // The bits SetFileAttributes accepts; the others describe the file system, not the file.
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                              FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
  // A file that cannot be queried passes for an ordinary one; the caller gets no sign of the
  // failure.
  if (attributes == INVALID_FILE_ATTRIBUTES) return FILE_ATTRIBUTE_ARCHIVE;
  const DWORD kept = attributes & kSettable;
  // Compressed plus archive, 0x820, keeps 0x20. A folder with 0x10 alone keeps nothing and becomes
  // FILE_ATTRIBUTE_NORMAL, the value that stands for no other attribute.
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

}  // namespace platform
