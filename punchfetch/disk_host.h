// The part of the data module's host both download programs share: the program's folder and
// reading the settings file from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "attendance/data_module_host.h"

namespace punchfetch {

// The folder of the running program file, ending in a backslash; empty when it cannot be told.
std::string ProgramFolder();

class DiskHost : public attendance::DataModuleHost {
 public:
  std::string ProgramFolder() const override { return folder_; }
  std::optional<std::string> ReadFileStart(const std::string& path,
                                           std::size_t max_bytes) override {
    return attendance::ReadFileStartFromDisk(path, max_bytes);
  }

 private:
  std::string folder_ = punchfetch::ProgramFolder();
};

}  // namespace punchfetch
