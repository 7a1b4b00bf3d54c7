// ScratchFolder: a unique name from the running test, a per-process serial and a random number.
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/console_text.h"
#include "platform/file_ops.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Tells apart the folders of one test, and those of tests run at once by other processes.
std::string UniqueName(const std::string& tag) {
  // Shared by the whole process, so two folders made by one test with the same tag still differ;
  // atomic, so threads may make folders at once.
  static std::atomic<int> serial{0};
  std::string name = tag;
  // Outside a running test there is no test info, and the name is just tag, random number and
  // serial.
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + info->test_suite_name() + "-" + info->name();
  }
  return name + "-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++serial);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& tag)
    : root_(fs::temp_directory_path() / UniqueName(tag)) {
  fs::remove_all(root_);
  fs::create_directories(root_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overloads keep a failed permission change or removal from throwing out of the
  // destructor.
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    // A folder is visited before its contents, so giving its owner access back here lets the loop
    // step into it and the removal below empty it.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string ScratchFolder::Path() const {
  return platform::PathUtf8(root_) + platform::kPathSeparator;
}

std::string ScratchFolder::Path(const std::string& name) const {
  return platform::PathUtf8((root_ / platform::Utf8Path(name)).make_preferred());
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const fs::path path = (root_ / platform::Utf8Path(name)).make_preferred();
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are readable once the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return platform::PathUtf8(path);
}

std::string ScratchFolder::Read(const std::string& path) {
  std::ifstream in(platform::Utf8Path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace test_support
