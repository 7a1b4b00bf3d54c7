// The data module's host in a program without a desktop: start-up messages go to standard error
// and the system log instead of message boxes; a failed start ends the program by its exit status.
#pragma once

#include <string>
#include <utility>

#include "attendance/disk_host.h"

namespace punchfetchsvc {

class ConsoleHost : public attendance::DiskHost {
 public:
  // `program_folder` ends in the path separator.
  explicit ConsoleHost(std::string program_folder) : DiskHost(std::move(program_folder)) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  void EndProgram() override {}
};

}  // namespace punchfetchsvc
