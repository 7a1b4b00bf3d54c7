// Test double of the data module's host: a real folder for dbcon.dll, and a record of the
// messages shown, the programs handed to the shell and the requests to end.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "attendance/disk_host.h"

namespace attendance::testing {

class RecordingHost : public DiskHost {
 public:
  explicit RecordingHost(const std::filesystem::path& folder) : DiskHost((folder / "").string()) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    messages.emplace_back(text, caption);
  }
  bool ShellOpen(const std::string& path) override {
    opened.push_back(path);
    return false;  // RelayHub.exe is not there
  }
  void EndProgram() override { ++ends; }

  std::vector<std::pair<std::string, std::string>> messages;  // text, caption
  std::vector<std::string> opened;
  int ends = 0;
};

}  // namespace attendance::testing
