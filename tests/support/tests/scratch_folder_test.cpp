// ScratchFolder: files in and out by UTF-8 names, a folder of its own each, nothing left behind.
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test_support {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, WritesAndReadsFilesBelowIt) {
  ScratchFolder folder;
  const std::string bytes("bytes\0inside", 12);
  const std::string path = folder.Write("子目录/名单.txt", bytes);
  EXPECT_EQ(path, folder.Path("子目录/名单.txt"));
  EXPECT_EQ(ScratchFolder::Read(path), bytes);
  EXPECT_EQ(folder.Path().back(), static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(ScratchFolder::Read(folder.Path("missing")), "");
}

TEST(ScratchFolder, EachIsItsOwnAndIsRemovedWithWhatTheTestLocked) {
  fs::path root;
  {
    ScratchFolder one("tag"), two("tag");
    EXPECT_NE(one.root(), two.root());
    root = one.root();
    one.Write("locked/file", "x");
    fs::permissions(root / "locked", fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace test_support
