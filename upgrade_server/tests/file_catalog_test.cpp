// The list built from a folder: names, sizes, digests, links, and its rebuild when files change.
#include "upgrade_server/file_catalog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace upgrade_server {
namespace {

namespace fs = std::filesystem;

// Checks FileCatalog against real files in a scratch folder. The fixture writes files under root_,
// builds a catalog whose warnings collect in warnings_, and the tests compare the text from
// Current() with literals and fixed digests. Rebuild tests change the folder between two calls of
// Current() on one catalog. StaysInside is tested on its own, without the fixture.
constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kAbdDigest[] = "4911e516e5aa21d327512e0c8b197616";

class FileCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_); }

  void Write(const fs::path& relative, const std::string& bytes) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // Opening truncates, so a second Write replaces the file. The temporary stream closes at the
    // end of the statement, so the bytes are written out before a catalog looks at them.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The warning callback captures this, so a catalog must not outlive the fixture.
  FileCatalog MakeCatalog(int mode = 0, const std::string& version = "") {
    return FileCatalog(root_, MakeListHeader(mode, version),
                       [this](const std::string& line) { warnings_.push_back(line); });
  }

  // False where the system does not let us create a link (Windows without rights).
  static bool Link(const fs::path& target, const fs::path& link) {
    // With an error code the call reports failure instead of throwing, which lets the caller skip
    // the test.
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
  }

  // Declaration order matters: base_ refers to the folder held by scratch_, and root_ is built
  // from base_.
  test_support::ScratchFolder scratch_{"upgrade_server_catalog"};
  const fs::path& base_ = scratch_.root();
  const fs::path root_ = base_ / "root";
  std::vector<std::string> warnings_;
};

TEST_F(FileCatalogTest, ListsEveryFileWithBackslashNamesSizesAndDigests) {
  Write("abc.txt", "abc");
  Write(fs::path("Bin") / "empty.dll", "");
  Write(fs::path("Bin") / "Sub" / "abd.dat", "abd");
  fs::create_directories(root_ / "EmptyFolder");
  FileCatalog catalog = MakeCatalog(1, "2010.05.18");
  const auto list = catalog.Current();
  // Lines come in byte order of the names: 'S' sorts before 'e' inside Bin, and 'B' before 'a', so
  // abc.txt is last. EmptyFolder adds no line.
  EXPECT_EQ(list->text, std::string("1|2010.05.18\r\n") + "Bin\\Sub\\abd.dat|3|" + kAbdDigest +
                            "|32\r\n" + "Bin\\empty.dll|0|" + kEmptyDigest + "|32\r\n" +
                            "abc.txt|3|" + kAbcDigest + "|32\r\n");
  ASSERT_NE(list->Find("Bin\\empty.dll"), nullptr);
  // The expected path goes through canonical because the scratch folder itself may lie behind a
  // link.
  EXPECT_EQ(list->Find("Bin\\empty.dll")->path, fs::canonical(root_) / "Bin" / "empty.dll");
  // Find wants the name exactly as listed: a forward slash does not match, and a folder has no
  // entry.
  EXPECT_EQ(list->Find("Bin/empty.dll"), nullptr);
  EXPECT_EQ(list->Find("Bin"), nullptr);
  EXPECT_EQ(list->Find("missing"), nullptr);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(FileCatalogTest, EmptyFolderGivesTheHeaderAlone) {
  EXPECT_EQ(MakeCatalog(0, "").Current()->text, "0|\r\n");
}

TEST_F(FileCatalogTest, NamesClientsCannotReadBackAreSkippedWithAWarning) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold |";
#endif
  // The good file shows that one unusable name costs only its own line, not the whole list.
  Write("ok.txt", "abc");
  Write("a|b.txt", "abc");
  FileCatalog catalog = MakeCatalog();
  EXPECT_EQ(catalog.Current()->text, std::string("0|\r\nok.txt|3|") + kAbcDigest + "|32\r\n");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("a|b.txt"), std::string::npos);
}

TEST_F(FileCatalogTest, LinksAreServedOnlyWhileTheyStayInside) {
  Write("abc.txt", "abc");
  fs::create_directories(base_ / "outside");
  std::ofstream(base_ / "outside" / "secret.txt") << "secret";
#ifdef _WIN32
  // Links need rights on Windows, and Wine's stand-ins do not resolve as Windows links do.
  GTEST_SKIP() << "link checks run on the native build";
#endif
  // One link that cannot be made skips the test, since the checks below need all three.
  if (!Link(root_ / "abc.txt", root_ / "inside_link.txt") ||
      !Link(base_ / "outside" / "secret.txt", root_ / "escape.txt") ||
      !Link(base_ / "outside", root_ / "escape_dir"))
    GTEST_SKIP() << "symbolic links unavailable";
  // The catalog is a temporary that ends with this statement, so the list has to stay valid
  // without it.
  const auto list = MakeCatalog().Current();
  EXPECT_NE(list->Find("inside_link.txt"), nullptr);
  EXPECT_EQ(list->Find("escape.txt"), nullptr);
  EXPECT_EQ(list->Find("escape_dir\\secret.txt"), nullptr);
  // Looks through the whole text, so the outside file is also caught under a name not tried above.
  EXPECT_EQ(list->text.find("secret"), std::string::npos);
}

TEST_F(FileCatalogTest, KeepsTheListWhileNothingChanges) {
  Write("abc.txt", "abc");
  FileCatalog catalog = MakeCatalog();
  const auto first = catalog.Current();
  // Compares the returned pointers, not the text: a rebuild that gave equal text would still fail
  // here.
  EXPECT_EQ(catalog.Current(), first);
}

TEST_F(FileCatalogTest, RebuildsWhenAFileChangesAppearsOrGoes) {
  Write("abc.txt", "abc");
  FileCatalog catalog = MakeCatalog();
  const auto first = catalog.Current();

  // Same size, new bytes: the modification time tells.
  const auto time = fs::last_write_time(root_ / "abc.txt");
  Write("abc.txt", "abd");
  // The time is set by hand because two writes in quick succession may get the same stamp on a
  // file system with coarse times.
  fs::last_write_time(root_ / "abc.txt", time + std::chrono::seconds(2));
  const auto second = catalog.Current();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->text, std::string("0|\r\nabc.txt|3|") + kAbdDigest + "|32\r\n");

  // Neither the old file nor its line changes here, so the catalog has to notice an added name in
  // a new folder.
  Write(fs::path("New") / "n.txt", "");
  EXPECT_EQ(catalog.Current()->text, std::string("0|\r\nNew\\n.txt|0|") + kEmptyDigest +
                                         "|32\r\nabc.txt|3|" + kAbdDigest + "|32\r\n");

  // After a removal no remaining file differs from its entry; only the missing one shows the
  // change.
  fs::remove(root_ / "abc.txt");
  EXPECT_EQ(catalog.Current()->text, std::string("0|\r\nNew\\n.txt|0|") + kEmptyDigest + "|32\r\n");
}

// The root is passed already resolved while the tested paths are not, so StaysInside has to
// resolve them itself: root/sub/../sub/f is inside, root/../other is not. The root itself and a
// path that does not exist are refused too.
TEST(StaysInside, ResolvesDotsAndRefusesTheRootItselfAndOutsiders) {
  const test_support::ScratchFolder scratch("upgrade_server_stays_inside");
  const fs::path& base = scratch.root();
  fs::create_directories(base / "root" / "sub");
  std::ofstream(base / "root" / "sub" / "f") << "x";
  std::ofstream(base / "other") << "x";
  const fs::path root = fs::canonical(base / "root");
  EXPECT_TRUE(StaysInside(root, base / "root" / "sub" / "f"));
  EXPECT_TRUE(StaysInside(root, base / "root" / "sub" / ".." / "sub" / "f"));
  EXPECT_FALSE(StaysInside(root, base / "root"));
  EXPECT_FALSE(StaysInside(root, base / "root" / ".." / "other"));
  EXPECT_FALSE(StaysInside(root, base / "root" / "missing"));
}

}  // namespace
}  // namespace upgrade_server
