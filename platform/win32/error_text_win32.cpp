// ErrorText on Windows: the system's text comes in the ANSI code page.
#include "platform/codepage.h"
#include "platform/error_text.h"

namespace platform {

std::string ErrorText(const std::error_code& code) { return AnsiToUtf8(code.message()); }

}  // namespace platform
