// BSTR ownership and UTF-8 conversion through the platform's UTF-16 routines.
#include "attendance/terminal/win32/bstr_text.h"

#include <new>

#include "platform/unicode.h"

namespace attendance {

BSTR* OwnedBstr::Out() {
  SysFreeString(text_);
  text_ = nullptr;
  return &text_;
}

BSTR OwnedBstr::Release() {
  BSTR text = text_;
  text_ = nullptr;
  return text;
}

OwnedBstr BstrFromUtf8(std::string_view utf8) {
  const std::u16string utf16 = platform::Utf8ToUtf16(utf8);
  // Element by element: wchar_t and char16_t are both UTF-16 units on Windows, yet distinct types.
  const std::wstring wide(utf16.begin(), utf16.end());
  BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (text == nullptr) throw std::bad_alloc();
  return OwnedBstr(text);
}

std::string Utf8FromBstr(BSTR text) {
  if (text == nullptr) return {};
  return platform::Utf16ToUtf8(std::u16string(text, text + SysStringLen(text)));
}

}  // namespace attendance
