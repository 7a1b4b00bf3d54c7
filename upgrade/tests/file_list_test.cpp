// The local side of the engine: list lines, names, current copies, leftovers and the version file.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "platform/output_file.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/list_entry.h"
#include "upgrade/list_name.h"
#include "upgrade/local_files.h"
#include "upgrade/outdated_files.h"
#include "upgrade/split_text.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"
#include "upgrade/version_file.h"

namespace upgrade {
namespace {

using test_support::ScratchFolder;
namespace fs = std::filesystem;
using Items = std::vector<std::string>;

// The MD5 of "abc" in lower-case hexadecimal, the form in which digests are compared.
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

// Each separator adds one item, so a text with two of them gives three, empty ones included. The
// empty text is the exception: it gives no items rather than one empty item.
TEST(SplitTextTest, CutsAtEverySeparator) {
  const std::pair<std::string, Items> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a|", {"a", ""}},
      {"|a", {"", "a"}},
      {"||", {"", "", ""}},
      {"Bin\\a.dll|1536|d|32", {"Bin\\a.dll", "1536", "d", "32"}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(SplitText(text, '|'), items) << text;
}

// CR LF counts as one ending, and a lone CR or LF also ends a line. An ending at the very end
// opens no further line, but a blank line in between is kept, which is how a list with a blank
// line comes to be refused. A zero byte ends the whole text: the last case has nine bytes and
// stops after "b".
TEST(SplitLinesTest, EndsLinesAtCrLfCrLfAndZero) {
  const std::pair<std::string, Items> cases[] = {
      {"", {}},
      {"1|v", {"1|v"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << text;
}

TEST(LoadFromLineTest, ReadsTheFourFieldsInListOrder) {
  struct Case {
    std::string line, name;
    int32_t size, attributes;
    std::string digest;
  };
  // Fields after the fourth are ignored, numbers may carry one sign, and 2147483647 is the largest
  // size that fits. The digest is taken as it stands, even if empty or in capitals: its form is
  // not checked here.
  const Case cases[] = {
      {std::string("Bin\\a.dll|1536|") + kAbcDigest + "|32", "Bin\\a.dll", 1536, 32, kAbcDigest},
      {"a.exe|0|x|1|extra|more", "a.exe", 0, 1, "x"},
      {"b.dll|+12|D|-7", "b.dll", 12, -7, "D"},
      {"c.dll|2147483647||6", "c.dll", 2147483647, 6, ""},
      {"报表\\模板.xls|5|d|32", "报表\\模板.xls", 5, 32, "d"},
  };
  for (const Case& c : cases) {
    TTWFileObject entry;
    entry.LoadFromLine(c.line);
    EXPECT_EQ(entry.FileName, c.name) << c.line;
    EXPECT_EQ(entry.FileSize, c.size) << c.line;
    EXPECT_EQ(entry.Digest, c.digest) << c.line;
    EXPECT_EQ(entry.Attributes, c.attributes) << c.line;
  }
}

TEST(LoadFromLineTest, MalformedLinesRaise) {
  // Too few fields, an empty number, blanks, fractions, a hexadecimal prefix, trailing letters and
  // a double sign all raise. 2147483648 is one past the 32-bit range and must raise rather than
  // wrap to a negative size.
  const std::string cases[] = {
      "",
      "a.dll|1|d",
      "a.dll|x|d|32",
      "a.dll|1|d|",
      "a.dll|1|d|3x",
      "a.dll| 1|d|1",
      "a.dll|1.5|d|1",
      "a.dll|2147483648|d|1",
      "a.dll|1|d|0x20",
      "a.dll|++1|d|1",
  };
  for (const std::string& line : cases) {
    TTWFileObject entry;
    EXPECT_THROW(entry.LoadFromLine(line), UpgradeError) << line;
  }
}

TEST(ListNameTest, NamesThatLeaveTheFolderOrNameDevicesAreRefused) {
  // Windows ignores dots and blanks at the end of a path component, so ".. " or "..." is refused
  // like "..". Device names count in any folder, in any letter case and with any extension;
  // "COM\xC2\xB9" is COM with a superscript one, which Windows also takes for a port.
  const std::string refused[] = {
      "..\\x.dll", "\\x.dll", "/x.dll",     "C:\\x.dll",   "x.dll:stream",  "a\\..\\..\\x.dll",
      "a/../x",    "..",      "...\\x.dll", ".. \\x",      "a\\.. .\\x",    "a\\",
      "a/",        "",        "CON",        "nul.txt",     "Bin\\COM1.dll", "lpt9",
      "aux .txt",  "PRN.a.b", "conin$",     "COM\xC2\xB9", "CONOUT$.log",
  };
  for (const std::string& name : refused) EXPECT_FALSE(IsAllowedName(name)) << name;
  // The near misses: ".." inside a longer name, a single "." as a component, a leading dot, and
  // names that merely begin like a device, such as COM10, NULL or CONFIG.SYS.
  const std::string allowed[] = {
      "a.dll", "Bin\\a.dll", "Bin/a.dll", ".hidden",     "a..b.dll", "Bin\\.\\a.dll",  "CONFIG.SYS",
      "COM10", "LPT",        "NULL",      "console.exe", "con1",     "报表\\模板.xls",
  };
  for (const std::string& name : allowed) EXPECT_TRUE(IsAllowedName(name)) << name;
}

TEST(ListNameTest, RefusedNamesRaiseFromLoadFromLine) {
  // The rest of each line is well-formed, so the name alone makes it raise.
  for (const std::string name : {"..\\x.dll", "\\x.dll", "C:\\x.dll", "NUL.dll"}) {
    TTWFileObject entry;
    EXPECT_THROW(entry.LoadFromLine(name + "|1|d|32"), UpgradeError) << name;
  }
}

TEST(ListNameTest, LocalPathUsesThePlatformSeparator) {
  const std::string sep(1, platform::kPathSeparator);
  // The folder is expected to end in a separator already; the name is appended and its backslashes
  // are changed to the platform's own.
  EXPECT_EQ(LocalPath("app" + sep, "Bin\\sub\\a.dll"),
            "app" + sep + "Bin" + sep + "sub" + sep + "a.dll");
}

// Read-only, hidden and system; Wine reports every file as archived, whatever was set.
uint32_t LowBits(const std::string& path) {
  // A missing file reads as 0, so a result of 0 does not show that the file exists. The mask keeps
  // bits 1, 2 and 4.
  return platform::FileAttributeBits(path).value_or(0) & 7;
}

class LocalFilesTest : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

TEST_F(LocalFilesTest, LinksOutOfTheFolderAreRefused) {
  ScratchFolder outside;
  std::error_code error;
  fs::create_directory_symlink(outside.root(), folder_.root() / "out", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  // Both this link and the next are made before or without their targets: Bin appears with the
  // first file written below, while gone.dll never exists.
  fs::create_directory_symlink(folder_.root() / "Bin", folder_.root() / "in", error);
  fs::create_symlink(outside.root() / "gone.dll", folder_.root() / "dangling.dll", error);
  folder_.Write("Bin/a.dll", "a");
  outside.Write("o.dll", "o");
  fs::create_symlink(outside.root() / "o.dll", folder_.root() / "Bin" / "o.dll", error);
  fs::create_symlink(folder_.root() / "Bin" / "a.dll", folder_.root() / "Bin" / "b.dll", error);
  fs::create_directory_symlink(outside.root(), folder_.root() / "Bin" / "far", error);
  const std::string app = folder_.Path();
  // The second value tells whether the name leaves the folder. A link that stays inside is
  // accepted, as are folders that do not exist yet. A dangling link counts by where it points,
  // since writing through it would create a file outside.
  const std::pair<const char*, bool> cases[] = {
      {"out\\a.dll", true},     {"out\\new\\a.dll", true}, {"dangling.dll", true},
      {"in\\a.dll", false},     {"Bin\\a.dll", false},     {"new\\b.dll", false},
      {"Bin\\o.dll", true},     {"in\\o.dll", true},       {"Bin\\b.dll", false},
      {"in\\far\\a.dll", true}, {"Bin\\.\\a.dll", false},  {"in\\new\\c.dll", false},
  };
  // One check over a whole list resolves each folder once; its answers are those of a fresh look.
  LinkCheck list(app);
  // The same LinkCheck serves all the names, so what it remembers from one must not change its
  // answer for the next: "in\\a.dll" stays inside while "in\\far\\a.dll" leaves through a second
  // link.
  for (const auto& [name, leaves] : cases) {
    EXPECT_EQ(LeavesThroughLink(app, name), leaves) << name;
    EXPECT_EQ(list.Leaves(name), leaves) << name;
  }
}

TEST_F(LocalFilesTest, IsCurrentNeedsSameSizeAndExactDigest) {
  const std::string path = folder_.Write("a.dll", "abc");
  folder_.Write("dir.dll/x", "");
  struct Case {
    std::string path;
    int32_t size;
    std::string digest;
    bool current;
  };
  // The digest is compared as text, so the same value in capitals does not match and the file
  // would be fetched again. A missing file and a folder are not current, and neither raises.
  const Case cases[] = {
      {path, 3, kAbcDigest, true},
      {path, 4, kAbcDigest, false},
      {path, -1, kAbcDigest, false},
      {path, 3, "900150983CD24FB0D6963F7D28E17F72", false},
      {path, 3, "00000000000000000000000000000000", false},
      {folder_.Path("absent.dll"), 3, kAbcDigest, false},
      {folder_.Path("dir.dll"), 0, kAbcDigest, false},
  };
  for (const Case& c : cases) {
    TTWFileObject entry;
    entry.FileSize = c.size;
    entry.Digest = c.digest;
    EXPECT_EQ(entry.IsCurrent(c.path), c.current) << c.path << " " << c.size << " " << c.digest;
  }
}

TEST_F(LocalFilesTest, FileHeldOpenForWritingCannotBeJudged) {
  const std::string path = folder_.Write("busy.dll", "abc");
  // The writer must stay in scope, since it is what holds the file open. The answer is an error
  // and not "outdated", because the content could not be read.
  const auto writer = platform::OutputFile::Create(path);
  ASSERT_NE(writer, nullptr);
  TTWFileObject entry;
  EXPECT_THROW(entry.IsCurrent(path), UpgradeError);
  EXPECT_THROW(FileSizeOf(path), UpgradeError);
}

// A file line for a three-byte copy holding "abc". (Appended piece by piece: GCC 12 warns falsely
// about overlapping copies when such strings are added.)
std::string AbcLine(const std::string& name) {
  std::string line = name;
  // Size 3 and the digest belong to "abc"; a test makes the copy current or outdated by what it
  // writes to disk.
  line.append("|3|").append(kAbcDigest).append("|32");
  return line;
}

TEST_F(LocalFilesTest, OutdatedFilesKeepListOrder) {
  // The first line is the list's header, not a file; the entries start at index 1.
  Items lines = {"0|"};
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    std::string file = "d";
    file.append(std::to_string(i % 4)).append("/f").append(std::to_string(i)).append(".dll");
    // Index 2 is the slash because the folder is "d" and one digit from 0 to 3.
    std::string name = file;
    name[2] = '\\';  // the list's separator
    // Every third copy is current; the others differ in content or are missing.
    if (i % 3 == 0) folder_.Write(file, "abc");
    if (i % 3 == 1) folder_.Write(file, "abd");
    // Of the 60 files 20 are current, so 40 names are expected. "abd" has the right size, so those
    // copies are told apart by digest only.
    if (i % 3 != 0) expected.push_back(name);
    lines.push_back(AbcLine(name));
  }
  std::vector<std::string> names;
  for (const auto& [path, entry] : OutdatedFiles(lines, folder_.Path())) {
    EXPECT_EQ(path, LocalPath(folder_.Path(), entry.FileName));
    names.push_back(entry.FileName);
  }
  EXPECT_EQ(names, expected);
}

// The error that comes first in the list wins, whatever its kind. Parsing all lines before looking
// at the disk would report "bad line" in the first case, where the unreadable file precedes it.
TEST_F(LocalFilesTest, OutdatedFilesRaiseTheFirstErrorInListOrder) {
  const std::string busy = folder_.Write("busy.dll", "abc");
  const auto writer = platform::OutputFile::Create(busy);
  ASSERT_NE(writer, nullptr);
  folder_.Write("ok.dll", "abc");
  const std::string current = AbcLine("ok.dll");
  const std::string unreadable = AbcLine("busy.dll");
  const std::string unreadable_error = texts::kFilePrefix + busy + texts::kUnreadableTail;
  const std::pair<Items, std::string> cases[] = {
      {{"0|", current, unreadable, "bad line"}, unreadable_error},
      {{"0|", current, "bad line", unreadable}, std::string(texts::kBadList) + "bad line"},
      {{"0|", "..\\x.dll|3|d|32", unreadable}, std::string(texts::kRefusedName) + "..\\x.dll"},
      {{"0|", current, unreadable}, unreadable_error},
  };
  for (const auto& [lines, error] : cases) {
    try {
      OutdatedFiles(lines, folder_.Path());
      ADD_FAILURE() << "no error for " << lines[2];
    } catch (const UpgradeError& raised) {
      // One side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(raised.what(), error);
    }
  }
}

// Only the two leftovers go; the present target stays usable until the new content has arrived.
// For a new file the missing folders are created, but not the file itself.
TEST_F(LocalFilesTest, PrepareTargetClearsLeftoversAndCreatesTheFolderChain) {
  const std::string target = folder_.Write("Bin/a.dll", "old");
  folder_.Write("Bin/a.dll.@_tmp", "partial");
  folder_.Write("Bin/a.dll.@_swp", "older");
  PrepareTarget(target);
  EXPECT_FALSE(platform::EntryExists(TempName(target)));
  EXPECT_FALSE(platform::EntryExists(SwapName(target)));
  EXPECT_EQ(ScratchFolder::Read(target), "old");

  const std::string deep = folder_.Path("new/sub/b.dll");
  PrepareTarget(deep);
  EXPECT_TRUE(platform::IsDirectory(folder_.Path("new/sub")));
  EXPECT_FALSE(platform::EntryExists(deep));
}

TEST_F(LocalFilesTest, ReplaceTargetFreesTheName) {
  // A name that is already free counts as success, so a new file needs no special case.
  EXPECT_TRUE(ReplaceTarget(folder_.Path("absent.dll")));
  const std::string target = folder_.Write("a.dll", "old");
  EXPECT_TRUE(ReplaceTarget(target));
  EXPECT_FALSE(platform::EntryExists(target));
  EXPECT_FALSE(platform::EntryExists(SwapName(target)));

  // Someone's folder under a listed name is neither removed nor moved aside and hidden.
  const std::string folder = folder_.Write("Data/keep.txt", "mine");
  const std::string data = folder_.Path("Data");
  EXPECT_FALSE(ReplaceTarget(data));
  EXPECT_EQ(ScratchFolder::Read(folder), "mine");
  EXPECT_FALSE(platform::EntryExists(SwapName(data)));
  EXPECT_EQ(LowBits(data) & (platform::kAttributeHidden | platform::kAttributeSystem), 0u);
}

#ifdef _WIN32
// Windows will not delete a read-only file, as it will not delete a running program: the old
// file moves aside to its hidden swap name, unless a swap file is still in the way.
TEST_F(LocalFilesTest, UndeletableTargetMovesAsideHidden) {
  const std::string target = folder_.Write("a.dll", "old");
  ASSERT_TRUE(platform::SetFileAttributeBits(target, platform::kAttributeReadOnly));
  EXPECT_TRUE(ReplaceTarget(target));
  EXPECT_FALSE(platform::EntryExists(target));
  EXPECT_EQ(ScratchFolder::Read(SwapName(target)), "old");
  EXPECT_EQ(LowBits(SwapName(target)), platform::kAttributeHidden | platform::kAttributeSystem);

  const std::string second = folder_.Write("b.dll", "old");
  // With the swap name taken there is nowhere to move the old file, so the call fails and leaves
  // it in place. PrepareTarget clears that name beforehand where it can.
  folder_.Write("b.dll.@_swp", "in use");
  platform::SetFileAttributeBits(second, platform::kAttributeReadOnly);
  EXPECT_FALSE(ReplaceTarget(second));
  EXPECT_EQ(ScratchFolder::Read(second), "old");
}
#endif

TEST_F(LocalFilesTest, HideFileSetsHiddenAndSystemOnly) {
  const std::string path = folder_.Write("a.dll", "x");
  // Starting from read-only shows that HideFile sets the attributes anew instead of adding to
  // them: hidden (2) and system (4) give 6, where adding would give 7.
  platform::SetFileAttributeBits(path, platform::kAttributeReadOnly);
  HideFile(path);
#ifdef _WIN32
  EXPECT_EQ(LowBits(path), 6u);
#else
  EXPECT_EQ(LowBits(path), 0u);  // only read-only is kept, and it is gone
#endif
  HideFile(folder_.Path("absent.dll"));  // ignored
}

TEST_F(LocalFilesTest, LocalVersionIsTheFirstLine) {
  const std::string file = folder_.Path("AppVersion");
  // A missing version file gives the same answer as an empty one, so a first installation needs no
  // file.
  EXPECT_EQ(LocalVersion(file), "");
  // Only the first line counts, with or without an ending. If it is blank the version is empty,
  // even though "v2" follows.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},       {"2010.05.18\r\n2009.01.01\r\n", "2010.05.18"}, {"v1\n", "v1"}, {"v1", "v1"},
      {"\r\nv2", ""}, {"\xB0\xE6\xB1\xBE 1\r\n", "版本 1"},  // GBK on disk
  };
  for (const auto& [bytes, version] : cases) {
    folder_.Write("AppVersion", bytes);
    EXPECT_EQ(LocalVersion(file), version) << bytes;
  }
}

TEST_F(LocalFilesTest, SaveVersionWritesOneLineInTheAnsiCodePage) {
  // The old file has more than one line, which shows that saving replaces the whole content
  // instead of only the first line.
  const std::string file = folder_.Write("AppVersion", "old\r\nmore lines\r\n");
  ASSERT_TRUE(SaveVersion(file, "2010.05.18"));
  EXPECT_EQ(ScratchFolder::Read(file), "2010.05.18\r\n");
  ASSERT_TRUE(SaveVersion(file, "版本 2"));
  EXPECT_EQ(ScratchFolder::Read(file), "\xB0\xE6\xB1\xBE 2\r\n");
  // Reading back gives the UTF-8 text again, so a saved version compares equal to the server's at
  // the next check.
  EXPECT_EQ(LocalVersion(file), "版本 2");
}

}  // namespace
}  // namespace upgrade
