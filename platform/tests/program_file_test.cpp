// ProgramFolder: the existing folder that holds this test program, ending in the separator; and
// WithSeparator, which every folder built on gets its separator from.
#include "platform/program_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console_text.h"
#include "platform/file_ops.h"

namespace platform {
namespace {

TEST(ProgramFolder, IsTheFolderOfThisProgram) {
  const std::string folder = ProgramFolder();
  const std::string program = ProgramFile();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), kPathSeparator);
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(folder)));
  // The program's own name follows the folder, with no separator in it.
  ASSERT_EQ(program.compare(0, folder.size(), folder), 0) << program;
  EXPECT_EQ(program.find(kPathSeparator, folder.size()), std::string::npos) << program;
}

TEST(WithSeparator, AppendsOneOnlyWhenTheFolderHasNone) {
  const std::string sep(1, kPathSeparator);
  const struct {
    std::string folder, expected;
  } cases[] = {
      {"base", "base" + sep},
      {"base" + sep, "base" + sep},
      {"base/", "base/"},  // both separators end a folder on Windows too
      {"", sep},
  };
  for (const auto& c : cases) EXPECT_EQ(WithSeparator(c.folder), c.expected) << c.folder;
}

}  // namespace
}  // namespace platform
