// RunServiceProgram on POSIX: servers are started by their service manager with a command line.
#include "platform/service_program.h"

namespace platform {

std::optional<int> RunServiceProgram(int, char**, const ServiceProgram&) {
  return std::nullopt;
}

}  // namespace platform
