// The text copy's padding, lines, names and bytes on disk, and the time text of the POSIX builds.
#include "attendance/text_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_ops.h"
#include "tests/support/scratch_folder.h"

namespace attendance {
namespace {

namespace fs = std::filesystem;

// Widths are counted in bytes of the ANSI code page, not in characters or UTF-8 bytes: 张三 takes 4
// bytes there, so 9 - 4 = 5 blanks go before it, where its 6 UTF-8 bytes would leave only 3.
TEST(PadLeft, WidthCountsAnsiBytes) {
  const struct {
    const char* text;
    std::size_t width;
    const char* padded;
  } cases[] = {
      {"10025", 9, "    10025"},
      {"", 3, "   "},
      {"123456789", 9, "123456789"},
      {"123456789012", 9, "123456789012"},  // longer: whole, unpadded
      {"张三", 9, "     张三"},             // two characters, four bytes in GBK
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PadLeft(c.text, c.width), c.padded);
  }
}

TEST(TextCopy, LineAndPath) {
  EXPECT_EQ(TextCopyLine("10025", {2012, 6, 5, 7, 58, 13, 0}, "5"),
            "    10025\t2012-06-05 07:58:13\t5");
  // Ten digits exceed the column of 9, so the number stays whole and the tab simply moves right;
  // the device number is text and keeps its leading zeros.
  EXPECT_EQ(TextCopyLine("1234567890", {2012, 12, 31, 23, 59, 59, 0}, "007"),
            "1234567890\t2012-12-31 23:59:59\t007");
  const std::string folder = TextCopyFolder("prog" + std::string(1, platform::kPathSeparator));
  EXPECT_EQ(folder, "prog" + std::string(1, platform::kPathSeparator) + "Rec" +
                        std::string(1, platform::kPathSeparator));
  // The name stops at the minute: the 7 seconds of the time passed in do not appear in it.
  EXPECT_EQ(TextCopyPath(folder, "007", {2012, 6, 5, 8, 0, 7}), folder + "007-201206050800.dat");
}

// Whatever a card number holds, its record keeps to one line of three columns.
TEST(TextCopy, ControlCharactersInACardNumberAreWrittenAsHex) {
  // The string with a NUL needs its length of 3 given, or it would end at the first byte. Its
  // literal is split because \x00a would be read as one hex escape.
  const struct {
    const char* name;
    std::string number;
    std::string shown;
  } cases[] = {
      {"LineEnds", "1\r\n2", "1\\x0D\\x0A2"},
      {"Tab", "1\t2", "1\\x092"},
      {"LowestAndHighestControls",
       std::string("\x00"
                   "a\x1F",
                   3),
       "\\x00a\\x1F"},
      {"BlankAndDeleteStay", "1 2\x7F", "1 2\x7F"},
      {"EscapeOfAnUnknownByteStays", "\\xFF3", "\\xFF3"},
      {"Gbk", "张3", "张3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CardNumberText(c.number), c.shown);
    // An escape consists only of characters from 0x20 up, so a second pass finds nothing left to
    // replace.
    EXPECT_EQ(CardNumberText(c.shown), c.shown);  // the store's text shows the same again
    EXPECT_EQ(TextCopyLine(c.number, {2012, 6, 5, 7, 58, 13, 0}, "5"),
              PadLeft(c.shown, 9) + "\t2012-06-05 07:58:13\t5");
  }
}

class TextCopyFile : public ::testing::Test {
 protected:
  // Binary mode keeps the CR LF pairs visible on Windows. A file that cannot be opened reads as an
  // empty string.
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Declared before dir_, which refers to the path inside it; members are initialised in this
  // order.
  test_support::ScratchFolder scratch_{"text-copy"};
  const fs::path& dir_ = scratch_.root();
};

TEST_F(TextCopyFile, CreatesTheFolderAndWritesAnsiLinesWithCrLf) {
  const fs::path rec = dir_ / "Rec";
  const std::string folder = rec.string() + platform::kPathSeparator;
  const std::string path = folder + "5-201206050800.dat";
  // Rec does not exist yet, so this call has to create it. The UTF-8 name must arrive on disk as
  // the four GBK bytes D5 C5 C8 FD.
  WriteTextCopy(folder, path, {"    10025\t2012-06-05 07:58:13\t5", "     张三\tx\t5"});
  EXPECT_EQ(Read(path), "    10025\t2012-06-05 07:58:13\t5\r\n     \xD5\xC5\xC8\xFD\tx\t5\r\n");

  WriteTextCopy(folder, path, {"a"});  // replaces
  EXPECT_EQ(Read(path), "a\r\n");
  WriteTextCopy(folder, path, {});
  EXPECT_EQ(Read(path), "");
}

TEST_F(TextCopyFile, FolderThatCannotBeMadeIsAnError) {
  // A regular file named Rec blocks the folder. The temporary stream closes it at the end of this
  // statement.
  std::ofstream(dir_ / "Rec") << "a file in the way";
  const std::string folder = (dir_ / "Rec").string() + platform::kPathSeparator;
  // Asserts the throw by itself, since the try block below would pass unnoticed if nothing were
  // thrown.
  EXPECT_THROW(WriteTextCopy(folder, folder + "1-201206050800.dat", {"x"}), TextCopyError);
  try {
    WriteTextCopy(folder, folder + "1-201206050800.dat", {"x"});
  } catch (const TextCopyError& e) {
    // The system's reason follows the folder's name.
    const std::string head = "cannot create the folder " + folder + ": ";
    const std::string text = e.what();
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The reason's wording depends on the system, so only its presence is checked.
    EXPECT_GT(text.size(), head.size()) << text;
  }
}

#ifndef _WIN32
// The hour is on the 24-hour clock and unpadded, so five past midnight reads 0:05:00.
TEST(ShortDateLongTime, PosixFormHasNoLeadingZerosButInMinutesAndSeconds) {
  EXPECT_EQ(platform::ShortDateLongTime({2012, 6, 5, 8, 0, 7}), "2012-6-5 8:00:07");
  EXPECT_EQ(platform::ShortDateLongTime({2012, 12, 31, 23, 59, 59}), "2012-12-31 23:59:59");
  EXPECT_EQ(platform::ShortDateLongTime({2013, 1, 1, 0, 5, 0}), "2013-1-1 0:05:00");
}
#endif

}  // namespace
}  // namespace attendance
