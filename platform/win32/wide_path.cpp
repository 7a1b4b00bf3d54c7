// UTF-8 to the wide strings of the Win32 "W" calls.
#include "platform/win32/wide_path.h"

#include "platform/unicode.h"

namespace platform::win32 {

std::wstring WidePath(std::string_view utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace platform::win32
