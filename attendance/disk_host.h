// The part of the data module's host every download program shares: the program folder and the
// files read from it on disk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "attendance/data_module_host.h"
#include "attendance/dbcon_record.h"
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
  std::string DbConKeyText() const override { return key_text_; }
  // The program's setting (ReadDbConKeyText); the built-in text until it is given.
  void SetDbConKeyText(std::string utf8) { key_text_ = std::move(utf8); }

 private:
  std::string program_folder_;
  std::string key_text_{attendance::DbConKeyText};
};

}  // namespace attendance
