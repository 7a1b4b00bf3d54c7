// The data module's host in a program without a desktop: start-up messages go to standard error
// and the system log instead of message boxes; the end of the program is a flag to look at.
#pragma once

#include <string>

#include "attendance/data_module_host.h"

namespace punchfetchsvc {

class ConsoleHost : public attendance::DataModuleHost {
 public:
  // `program_folder` ends in the path separator.
  explicit ConsoleHost(std::string program_folder) : program_folder_(std::move(program_folder)) {}

  std::string ProgramFolder() const override { return program_folder_; }
  std::optional<std::string> ReadFileStart(const std::string& path, std::size_t max_bytes) override;
  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  void EndProgram() override { ended_ = true; }

  bool Ended() const { return ended_; }

 private:
  std::string program_folder_;
  bool ended_ = false;
};

}  // namespace punchfetchsvc
