// One ReadFile of an open file handle, for the file classes here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <system_error>

#include "platform/error_text.h"
#include "platform/win32/last_error.h"

namespace platform::win32 {

// Up to `size` bytes (at most 1 GiB a call); 0 at the end of the file, empty on a read error
// (`reason` says why).
inline std::optional<size_t> ReadFrom(HANDLE handle, void* buffer, size_t size,
                                      std::error_code* reason) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle, buffer, want, &got, nullptr)) {
    Failed(reason, LastError());
    return std::nullopt;
  }
  return static_cast<size_t>(got);
}

}  // namespace platform::win32
