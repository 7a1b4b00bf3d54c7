// The program folder from the running program's path.
#include "punchfetch/disk_host.h"

#include "platform/program_file.h"

namespace punchfetch {

std::string ProgramFolder() {
  const std::string program = platform::ProgramFile();
  const auto separator = program.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
}

}  // namespace punchfetch
