// Under Wine: the engine's run replaces a library that a running process has loaded. Windows
// refuses to delete a mapped image but lets it be renamed, so the old file goes aside to its
// hidden, system ".@_swp" name and the new one stands under the target's name.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/wine_native_server.h"
#include "upgrade/upgrade_engine.h"

namespace {

namespace fs = std::filesystem;
using test_support::NativeServer;
using test_support::SharedFolder;

constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A real library to load: the check library itself.
std::string LibraryImage() {
  return test_support::ScratchFolder::Read(test_support::WinePath(TARNWICK_UPGRADE_LIB_PATH));
}

// One check and run of a fresh engine on `app`; the run's result, with the count found.
bool Update(const SharedFolder& app, uint16_t port, int32_t expected_count) {
  upgrade::TTarnwickUpgrade engine(app.windows_path(), "127.0.0.1", port);
  EXPECT_TRUE(engine.CheckForUpdates()) << engine.ErrorText();
  EXPECT_EQ(engine.UpdateCount(), expected_count);
  const bool succeeded = engine.RunUpdate();
  EXPECT_EQ(engine.Status(), succeeded ? 1 : 2) << engine.ErrorText();
  return succeeded;
}

TEST(HeldOpenTargetUnderWine, IsRenamedAsideHiddenAndReplacedThenCleanedUpLater) {
  const auto program = test_support::NativeServerProgram();
  if (!program) GTEST_SKIP() << "HRM_NATIVE_BUILD does not name a native build with the server";
  SharedFolder work("work"), served("served"), app("app");
  const std::string old_image = LibraryImage();
  const fs::path target = app.Write("Bin/held.dll", old_image);
  const fs::path swap = fs::path(target.string() + ".@_swp");
  served.Write("Bin/held.dll", "version 2");
  served.Write("readme.txt", "new readme");
  NativeServer server(*program, work, served.unix_path());

  HMODULE held = LoadLibraryW(target.c_str());
  ASSERT_NE(held, nullptr);
  ASSERT_FALSE(DeleteFileW(target.c_str())) << "a loaded library cannot be deleted";

  ASSERT_TRUE(Update(app, server.port(), 2));
  EXPECT_EQ(app.Read("Bin/held.dll"), "version 2");
  EXPECT_EQ(app.Read("readme.txt"), "new readme");
  ASSERT_TRUE(fs::exists(swap));
  EXPECT_EQ(app.Read("Bin/held.dll.@_swp"), old_image);
  EXPECT_EQ(GetFileAttributesW(swap.c_str()) & kHiddenSystem, kHiddenSystem);
  EXPECT_FALSE(fs::exists(target.string() + ".@_tmp"));

  // The old image has stopped running: the next update of the same file removes the swap file.
  FreeLibrary(held);
  served.Write("Bin/held.dll", "version 3");
  ASSERT_TRUE(Update(app, server.port(), 1));
  EXPECT_EQ(app.Read("Bin/held.dll"), "version 3");
  EXPECT_FALSE(fs::exists(swap));
}

TEST(HeldOpenTargetUnderWine, SwapNameStillInUseFailsTheRunAndKeepsTheFile) {
  const auto program = test_support::NativeServerProgram();
  if (!program) GTEST_SKIP() << "HRM_NATIVE_BUILD does not name a native build with the server";
  SharedFolder work("work"), served("served"), app("app");
  const std::string old_image = LibraryImage();
  // Both the target and a leftover swap file are loaded: neither can be deleted, and the rename
  // aside finds its name taken.
  const fs::path target = app.Write("held.dll", old_image);
  const fs::path swap = app.Write("held.dll.@_swp", old_image);
  served.Write("held.dll", "version 2");
  NativeServer server(*program, work, served.unix_path());
  HMODULE held_swap = LoadLibraryW(swap.c_str());
  HMODULE held = LoadLibraryW(target.c_str());
  ASSERT_NE(held_swap, nullptr);
  ASSERT_NE(held, nullptr);
  upgrade::TTarnwickUpgrade engine(app.windows_path(), "127.0.0.1", server.port());
  ASSERT_TRUE(engine.CheckForUpdates()) << engine.ErrorText();
  EXPECT_FALSE(engine.RunUpdate());
  EXPECT_EQ(engine.Status(), 2);
  EXPECT_EQ(engine.ErrorText(), "文件" + target.string() + "创建失败!");
  EXPECT_EQ(app.Read("held.dll"), old_image);
  EXPECT_FALSE(fs::exists(target.string() + ".@_tmp"));
  FreeLibrary(held);
  FreeLibrary(held_swap);
}

}  // namespace
