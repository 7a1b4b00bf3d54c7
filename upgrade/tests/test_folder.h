// A fresh folder per test with UTF-8 paths, as the engine takes them, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console_text.h"
#include "platform/file_ops.h"

namespace upgrade::testing {

namespace fs = std::filesystem;

class TestFolder {
 public:
  TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            ("upg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             info->test_suite_name() + "-" + info->name() + "-" + std::to_string(Serial()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TestFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  // The folder with a trailing separator, as AppPath holds it.
  std::string Path() const { return platform::PathUtf8(root_) + platform::kPathSeparator; }
  // The local path of a relative name given with the platform's separators or '/'.
  std::string Path(const std::string& name) const {
    return platform::PathUtf8((root_ / platform::Utf8Path(name)).make_preferred());
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = (root_ / platform::Utf8Path(name)).make_preferred();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return platform::PathUtf8(path);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(platform::Utf8Path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  const fs::path& root() const { return root_; }

 private:
  // Tells apart the folders of one test.
  static int Serial() {
    static int serial = 0;
    return ++serial;
  }

  fs::path root_;
};

}  // namespace upgrade::testing
