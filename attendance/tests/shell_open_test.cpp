// Starting RelayHub.exe's way on POSIX: the program is started on its own, and a missing or
// non-executable file is reported, not raised.
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

TEST(ShellOpen, StartsAProgramAndReportsOneThatCannotStart) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("shell-open-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto program = dir / "RelayHub.exe";
  const auto marker = dir / "started";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";

  EXPECT_FALSE(platform::ShellOpen(program.string())) << "not executable";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  EXPECT_TRUE(platform::ShellOpen(program.string()));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(platform::ShellOpen((dir / "missing.exe").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
