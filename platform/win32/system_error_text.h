// The system's own words for a Win32 error code, for messages that tell people why.
#pragma once

#include <string>

namespace platform::win32 {

// FormatMessage's text for `code` in the system's language (UTF-8, no line end), then the code
// in brackets: "拒绝访问。 (5)".
std::string SystemErrorText(unsigned long code);

}  // namespace platform::win32
