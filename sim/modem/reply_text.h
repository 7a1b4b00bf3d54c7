// Reply texts given on the command line, with the escapes that make control characters typeable.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// "\r", "\n", "\\" and "\xHH" become the bytes they name; anything else stays as it is.
std::string ReplyText(std::string_view escaped);

}  // namespace sim
