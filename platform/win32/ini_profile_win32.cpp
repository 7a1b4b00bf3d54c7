// Ini values through GetPrivateProfileStringW, with a buffer that grows until the value fits.
#include <windows.h>

#include "platform/ini_profile.h"
#include "platform/unicode.h"
#include "platform/win32/wide_path.h"

namespace platform {
namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback) {
  const std::wstring path = win32::WidePath(file);
  const std::wstring wide_section = Wide(section);
  const std::wstring wide_key = Wide(key);
  const std::wstring wide_fallback = Wide(fallback);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), wide_fallback.c_str(),
                                 value.data(), static_cast<DWORD>(value.size()), path.c_str());
    // A value that filled the buffer may have been cut short.
    if (length + 1 < value.size()) {
      value.resize(length);
      return Utf16ToUtf8(std::u16string(value.begin(), value.end()));
    }
    value.resize(value.size() * 2);
  }
}

}  // namespace platform
