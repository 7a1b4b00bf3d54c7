// UTF-8 texts of the core as the wide strings of the Win32 "W" functions, and back.
#pragma once

#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace punchfetch {

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string text = platform::Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return platform::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace punchfetch
