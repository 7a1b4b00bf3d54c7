// BSTRs, the SDK's UTF-16 strings: an owner that frees them, and conversion from and to UTF-8.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <string>
#include <string_view>

namespace attendance {

// Holds one BSTR (or null, COM's empty string) and frees it with itself.
class OwnedBstr {
 public:
  OwnedBstr() = default;
  explicit OwnedBstr(BSTR text) : text_(text) {}
  ~OwnedBstr() { SysFreeString(text_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;

  BSTR Get() const { return text_; }
  // Where a callee puts an [out] BSTR; whatever was held is freed first.
  BSTR* Out();
  // Hands the string over to a caller that frees it.
  BSTR Release();

 private:
  BSTR text_ = nullptr;
};

// Throws std::bad_alloc when the string cannot be allocated. Embedded NULs are kept.
OwnedBstr BstrFromUtf8(std::string_view utf8);
// Its whole length (SysStringLen), not up to a NUL; null is the empty string.
std::string Utf8FromBstr(BSTR text);

}  // namespace attendance
