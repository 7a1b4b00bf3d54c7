// ErrorText on Windows: the system's text comes in the ANSI code page, with a line break.
#include "platform/codepage.h"
#include "platform/error_text.h"

namespace platform {

std::string ErrorText(const std::error_code& code) {
  std::string text = AnsiToUtf8(code.message());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace platform
