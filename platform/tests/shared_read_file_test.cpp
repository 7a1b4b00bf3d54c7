// SharedReadFile: reads whole files, refuses missing ones and folders.
#include "platform/shared_read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class SharedReadFileTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch_{"srf"};
  // Declared after scratch_ because members are initialised in that order and this one calls
  // root() on it.
  const fs::path& dir_ = scratch_.root();
};

TEST_F(SharedReadFileTest, ReadsSizeAndBytes) {
  const fs::path path = dir_ / "data.bin";
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before
  // Open. The length of 11 keeps the NUL and what follows it.
  std::ofstream(path, std::ios::binary) << std::string("hello\0world", 11);
  auto file = SharedReadFile::Open(path.string());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 11u);
  char buffer[32];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 11u);
  EXPECT_EQ(std::string(buffer, 11), std::string("hello\0world", 11));
  // Reading goes on from where the last call stopped, so at the end of the file it gives 0 bytes.
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
}

TEST_F(SharedReadFileTest, MissingFileAndFolderAreRefused) {
  EXPECT_EQ(SharedReadFile::Open((dir_ / "absent").string()), nullptr);
  EXPECT_EQ(SharedReadFile::Open(dir_.string()), nullptr);
}

TEST_F(SharedReadFileTest, TwoReadersMayShare) {
  const fs::path path = dir_ / "shared.txt";
  std::ofstream(path) << "abc";
  auto first = SharedReadFile::Open(path.string());
  // `first` is still held here, so both readers have the file open at once.
  auto second = SharedReadFile::Open(path.string());
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
}

}  // namespace
}  // namespace platform
