// Ini values through GetPrivateProfileStringW, with a buffer that grows until the value fits.
#include <windows.h>

#include "platform/ini_profile.h"
#include "platform/win32/wide_text.h"

namespace platform {
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback) {
  const std::wstring path = win32::Wide(file);
  const std::wstring wide_section = win32::Wide(section);
  const std::wstring wide_key = win32::Wide(key);
  const std::wstring wide_fallback = win32::Wide(fallback);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), wide_fallback.c_str(),
                                 value.data(), static_cast<DWORD>(value.size()), path.c_str());
    // A value that filled the buffer may have been cut short.
    if (length + 1 < value.size()) {
      value.resize(length);
      return win32::Narrow(value);
    }
    value.resize(value.size() * 2);
  }
}

}  // namespace platform
