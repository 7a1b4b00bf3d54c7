// Section "DocSnap" of SysPar.ini through the Windows profile functions, so the file is in the
// ANSI code page (GBK on the target machines).
#pragma once

#include <string>

#include "docsnap/docsnap_view.h"

namespace docsnap {

class ProfileSettings final : public SettingsFile {
 public:
  // `file` is the settings file's full path (UTF-8).
  explicit ProfileSettings(std::string file) : file_(std::move(file)) {}

  std::string Read(std::string_view key) override;
  void Write(std::string_view key, const std::string& value) override;

 private:
  std::string file_;
};

}  // namespace docsnap
