// The UTF-8 forms of the ANSI conversions, the same on every platform.
#include "platform/codepage.h"

#include "platform/unicode.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi) {
  return Utf16ToUtf8(AnsiToUtf16(ansi));
}
std::string Utf8ToAnsi(std::string_view utf8) {
  return Utf16ToAnsi(Utf8ToUtf16(utf8));
}

}  // namespace platform
