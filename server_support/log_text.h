// Text from outside made safe for a log line: control characters written as \xNN escapes.
#pragma once

#include <string>
#include <string_view>

namespace server_support {

// A line break, a NUL or an escape sequence from a client can then neither forge a line nor
// make the log binary. Other bytes pass unchanged.
std::string EscapeControls(std::string_view text);

}  // namespace server_support
