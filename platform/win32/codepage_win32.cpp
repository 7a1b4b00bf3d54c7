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

std::size_t AnsiCharLength(std::string_view ansi) {
  // No code page in use has characters of more than four bytes (GB18030's longest).
  constexpr std::size_t kLongest = 4;
  wchar_t out[4];
  for (std::size_t length = 1; length <= kLongest && length <= ansi.size(); ++length) {
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(length),
                            out, 4) > 0)
      return length;
  }
  return 0;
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
