// Conversions between the core's UTF-8 and the wide strings of the Win32 "W" functions.
#include "platform/win32/wide_text.h"

#include "platform/unicode.h"

namespace platform::win32 {

// Element by element: wchar_t and char16_t are both UTF-16 units on Windows, yet distinct types.
std::wstring Wide(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace platform::win32
