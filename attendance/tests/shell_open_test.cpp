// Starting RelayHub.exe's way on POSIX: the program is started on its own, and a missing or
// non-executable file is reported, not raised.
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/eventually.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(ShellOpen, StartsAProgramAndReportsOneThatCannotStart) {
  const test_support::ScratchFolder scratch("shell-open");
  const std::filesystem::path& dir = scratch.root();
  const auto program = dir / "RelayHub.exe";
  const auto marker = dir / "started";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";

  EXPECT_FALSE(platform::ShellOpen(program.string())) << "not executable";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  EXPECT_TRUE(platform::ShellOpen(program.string()));
  EXPECT_TRUE(test_support::Eventually([&] { return std::filesystem::exists(marker); },
                                       std::chrono::seconds(10)));
  EXPECT_FALSE(platform::ShellOpen((dir / "missing.exe").string()));
}

}  // namespace
