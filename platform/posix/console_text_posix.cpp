// POSIX consoles and arguments are UTF-8 already.
#include "platform/console_text.h"

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return {argv, argv + argc};
}
std::string ToConsole(std::string_view utf8) {
  return std::string(utf8);
}
std::string FromConsole(std::string_view text) {
  return std::string(text);
}

}  // namespace platform
