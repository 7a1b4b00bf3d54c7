// The reason of the Win32 call that just failed, as an error code for the caller.
#pragma once

#include <windows.h>

#include <system_error>

namespace platform::win32 {

inline std::error_code LastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace platform::win32
