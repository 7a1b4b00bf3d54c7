// WriteFileDurably over CreateFileW, WriteFile and FlushFileBuffers; ReplaceFileDurably adds
// MoveFileExW.
#include <windows.h>

#include <string>

#include "platform/durable_file.h"
#include "platform/win32/last_error.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Reads the last error before building the message, since those calls may change it. Callers must
// therefore leave the failing call's error in place.
[[noreturn]] void Fail(const std::string& path, const char* what) {
  const std::error_code reason = win32::LastError();
  throw DurableWriteError(path + ": " + what + ": " + win32::SystemErrorText(reason.value()),
                          reason);
}

}  // namespace

void WriteFileDurably(const std::string& path, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file at once, so a later failure leaves it partly written;
  // ReplaceFileDurably avoids that for its target.
  const HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail(path, "cannot create");
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // WriteFile counts in a DWORD, so at most 1 GiB goes per call; 3 GiB takes at least three
    // rounds.
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    // Zero bytes written counts as failure, or the loop would never end.
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      // CloseHandle may overwrite the error that Fail reads, so it is saved and put back.
      const DWORD error = GetLastError();
      CloseHandle(file);
      SetLastError(error);
      Fail(path, "cannot write");
    }
    data += written;
    left -= written;
  }
  if (!FlushFileBuffers(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    Fail(path, "cannot flush to disk");
  }
  if (!CloseHandle(file)) Fail(path, "cannot close");
}

void ReplaceFileDurably(const std::string& path, std::string_view bytes) {
  // In the target's own folder, so the move is normally a rename within one volume.
  const std::string part = path + ".part";
  const std::wstring wide_part = win32::Wide(part);
  try {
    WriteFileDurably(part, bytes);
  } catch (const DurableWriteError& e) {
    // The reason travels in the exception, so this call cannot disturb it.
    DeleteFileW(wide_part.c_str());
    throw DurableWriteError(path + ": " + e.what(), e.reason());
  }
  // The target is touched only here, once the new bytes are flushed; write-through holds the
  // return until the move is on disk.
  if (!MoveFileExW(wide_part.c_str(), win32::Wide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(wide_part.c_str());
    SetLastError(error);
    Fail(path, "cannot replace");
  }
}

}  // namespace platform
