// The running program's path from the /proc/self/exe link, and its folder.
#include <filesystem>
#include <system_error>

#include "platform/program_file.h"

namespace platform {

std::string ProgramFile() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string ProgramFolder() {
  const std::string program = ProgramFile();
  return program.substr(0, program.rfind('/') + 1);  // empty without a separator
}

}  // namespace platform
