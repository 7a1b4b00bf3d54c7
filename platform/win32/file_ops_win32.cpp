// File operations over the wide Win32 calls.
#include <windows.h>

#include <vector>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(win32::Wide(path).c_str());
}

}  // namespace

bool IsFile(const std::string& path) {
  // Opening follows links, so a link to a folder or a dangling link is no file.
  HANDLE handle = CreateFileW(win32::Wide(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileInformationByHandle(handle, &info) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  return file;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EntryExists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RemoveFile(const std::string& path, std::error_code* reason) {
  return DeleteFileW(win32::Wide(path).c_str()) || Failed(reason, win32::LastError());
}

bool RenameFile(const std::string& from, const std::string& to, std::error_code* reason) {
  // Without MOVEFILE_REPLACE_EXISTING the call fails when `to` exists. A running program's file
  // may be renamed although it cannot be deleted.
  return MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), 0) ||
         Failed(reason, win32::LastError());
}

bool CreateDirectories(const std::string& path, std::error_code* reason) {
  const std::wstring wide = win32::Wide(path);
  // The last refusal is the one that tells why the folder is missing, if it is.
  std::error_code refusal = std::make_error_code(std::errc::file_exists);
  for (size_t end = wide.find_first_of(L"\\/", 1);; end = wide.find_first_of(L"\\/", end + 1)) {
    const std::wstring prefix = wide.substr(0, end);
    // Drive roots ("C:") and UNC server parts fail to create and are skipped.
    if (!prefix.empty() && prefix.back() != L':' && !CreateDirectoryW(prefix.c_str(), nullptr))
      refusal = win32::LastError();
    if (end == std::wstring::npos) break;
  }
  return IsDirectory(path) || Failed(reason, refusal);
}

std::optional<std::string> RealPath(const std::string& path, std::error_code* reason) {
  HANDLE handle = CreateFileW(win32::Wide(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed(reason, win32::LastError());
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED);
  }
  const std::error_code error = win32::LastError();
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) {
    Failed(reason, error);
    return std::nullopt;
  }
  return win32::Narrow(std::wstring_view(buffer.data(), length));
}

}  // namespace platform
