// ANSI code page conversion with the process's code page (CP_ACP).
#include <windows.h>

#include "platform/codepage.h"

namespace platform {

std::u16string AnsiToUtf16(std::string_view ansi) {
  // MultiByteToWideChar reports a length of zero as an error, so empty text is answered here.
  if (ansi.empty()) return {};
  // With no output buffer the call only counts the units needed; the explicit length keeps a
  // terminator out of the count.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  // The cast relies on wchar_t being 16 bits wide on Windows.
  const auto* wide = reinterpret_cast<const wchar_t*>(utf16.data());
  const int size = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform
