// Environment variables through GetEnvironmentVariableW.
#include <windows.h>

#include "platform/environment.h"
#include "platform/win32/wide_text.h"

namespace platform {

// Reads the variable into a buffer that grows until the value fits, so a value that lengthens
// between two calls only costs another round.
std::optional<std::string> EnvironmentVariable(const std::string& name) {
  const std::wstring wide_name = win32::Wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // A length of 0 also means a set but empty variable; a stale ERROR_ENVVAR_NOT_FOUND would make
    // that look missing.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return win32::Narrow(value);
    }
    value.resize(length);  // the room it needs, its terminator included
  }
}

}  // namespace platform
