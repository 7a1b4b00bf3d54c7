// The UTF-8 forms of the ANSI conversions, the same on every platform.
#include "platform/codepage.h"

#include "platform/plain_text.h"
#include "platform/unicode.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi) {
  return Utf16ToUtf8(AnsiToUtf16(ansi));
}
std::string Utf8ToAnsi(std::string_view utf8) {
  return Utf16ToAnsi(Utf8ToUtf16(utf8));
}

std::string AnsiToUtf8Escaped(std::string_view ansi) {
  std::string out;
  std::size_t run = 0;  // where the valid bytes not yet converted begin
  for (std::size_t i = 0; i < ansi.size();) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    // Every code page the programs meet keeps ASCII as it is.
    const std::size_t length = byte < 0x80 ? 1 : AnsiCharLength(ansi.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    out += AnsiToUtf8(ansi.substr(run, i - run));
    out += ByteEscape(byte);
    run = ++i;
  }
  if (run == 0) return AnsiToUtf8(ansi);
  return out + AnsiToUtf8(ansi.substr(run));
}

}  // namespace platform
