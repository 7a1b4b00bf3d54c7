// BSTR ownership and UTF-8 conversion through the platform's UTF-16 routines.
#include "attendance/terminal/win32/bstr_text.h"

#include <new>

#include "platform/win32/wide_text.h"

namespace attendance {

// Moves text between UTF-8 and BSTRs, with one owner per string. The old string is freed here
// because the callee overwrites the pointer.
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
  const std::wstring wide = platform::win32::Wide(utf8);
  BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // Null reads as the empty string, so a failed allocation must not pass as one.
  if (text == nullptr) throw std::bad_alloc();
  return OwnedBstr(text);
}

std::string Utf8FromBstr(BSTR text) {
  if (text == nullptr) return {};
  return platform::win32::Narrow(std::wstring_view(text, SysStringLen(text)));
}

}  // namespace attendance
