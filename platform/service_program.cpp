// A server's main on every platform: the service's switches first, then its command line.
#include "platform/service_program.h"

namespace platform {

int RunServerMain(int argc, char** argv, const ServiceProgram& program) {
  if (const auto status = RunServiceProgram(argc, argv, program)) return *status;
  return program.run({argv + 1, argv + argc});
}

}  // namespace platform
