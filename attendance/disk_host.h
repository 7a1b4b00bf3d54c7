// The part of the data module's host every download program shares: the program folder and the
// files read from it on disk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "attendance/data_module_host.h"
#include "platform/program_file.h"

namespace attendance {

class DiskHost : public DataModuleHost {
 public:
  // `program_folder` ends in the path separator; by default the running program's folder.
  explicit DiskHost(std::string program_folder = platform::ProgramFolder())
      : program_folder_(std::move(program_folder)) {}

  std::string ProgramFolder() const override { return program_folder_; }
  std::optional<std::string> ReadFileStart(const std::string& path,
                                           std::size_t max_bytes) override {
    return ReadFileStartFromDisk(path, max_bytes);
  }

 private:
  std::string program_folder_;
};

}  // namespace attendance
