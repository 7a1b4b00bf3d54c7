// DailyLogFile: lines appended in the ANSI code page to the day's file, the files of days too long
// ago removed once a day, and lost lines reported once per spell.
#include "punchfetchsvc/daily_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console_text.h"
#include "platform/file_ops.h"
#include "tests/support/scratch_folder.h"

namespace punchfetchsvc {
namespace {

namespace fs = std::filesystem;

constexpr platform::LocalDateTime kDay{2012, 6, 5, 8, 0, 7};
constexpr platform::LocalDateTime kNextDay{2012, 6, 6, 0, 0, 1};

// A log folder below a Chinese name, as program folders may have.
class DailyLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        platform::PathUtf8(root_ / platform::Utf8Path("程序") / "Log") + platform::kPathSeparator;
  }

  DailyLogFile Log() const { return DailyLogFile(folder_, "PunchFetchSvc-", 30); }
  std::string Read(const std::string& name) const {
    std::ifstream in(platform::Utf8Path(folder_ + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Touch(const std::string& name) const {
    fs::create_directories(platform::Utf8Path(folder_));
    std::ofstream(platform::Utf8Path(folder_ + name)) << "old";
  }
  bool Exists(const std::string& name) const { return platform::IsFile(folder_ + name); }

  test_support::ScratchFolder scratch_{"daily-log"};
  const fs::path& root_ = scratch_.root();
  std::string folder_;
};

TEST_F(DailyLogFileTest, AppendsAnsiLinesToTheFileOfTheDay) {
  EXPECT_EQ(Log().PathFor(kDay), folder_ + "PunchFetchSvc-20120605.log");
  ASSERT_TRUE(Log().Write("2012-6-5 8:00:07 开始下载机器2的数据...", kDay));
  // A later start of the service appends to the same day's file.
  ASSERT_TRUE(Log().Write("2012-6-5 8:00:08 下载出错:x", kDay));
  ASSERT_TRUE(Log().Write("2012-6-6 0:00:01 next", kNextDay));

  // GBK, the ANSI code page of the tests: 开始下载 and 下载出错.
  EXPECT_EQ(Read("PunchFetchSvc-20120605.log"),
            "2012-6-5 8:00:07 \xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8\xBB\xFA\xC6\xF7"
            "2\xB5\xC4\xCA\xFD\xBE\xDD...\r\n"
            "2012-6-5 8:00:08 \xCF\xC2\xD4\xD8\xB3\xF6\xB4\xED:x\r\n");
  EXPECT_EQ(Read("PunchFetchSvc-20120606.log"), "2012-6-6 0:00:01 next\r\n");
}

// Which files the first line of 2012-06-05 removes: the service's own older than 30 days, and
// nothing else.
struct Kept {
  const char* file;
  bool kept;
};

TEST_F(DailyLogFileTest, FirstLineOfADayRemovesTheFilesOlderThanThirtyDays) {
  const std::vector<Kept> files = {
      {"PunchFetchSvc-20120506.log", true},   // 30 days before
      {"PunchFetchSvc-20120505.log", false},  // 31 days before
      {"PunchFetchSvc-20110605.log", false},
      {"PunchFetchSvc-20120701.log", true},  // a clock that was ahead
      {"PunchFetchSvc-19990101.txt", true},
      {"PunchFetchSvc-1999011.log", true},
      {"PunchFetchSvc-19991301.log", true},  // no date
      {"PunchFetchSvc-1999O101.log", true},
      {"Other-19990101.log", true},
  };
  for (const Kept& k : files) Touch(k.file);
  DailyLogFile log = Log();
  ASSERT_TRUE(log.Write("first", kDay));
  for (const Kept& k : files) EXPECT_EQ(Exists(k.file), k.kept) << k.file;

  // Once a day: an old file that turns up later that day stays until the next day's first line.
  Touch("PunchFetchSvc-20000101.log");
  ASSERT_TRUE(log.Write("second", kDay));
  EXPECT_TRUE(Exists("PunchFetchSvc-20000101.log"));
  ASSERT_TRUE(log.Write("third", kNextDay));
  EXPECT_FALSE(Exists("PunchFetchSvc-20000101.log"));
  EXPECT_EQ(Read("PunchFetchSvc-20120605.log"), "first\r\nsecond\r\n");
}

TEST_F(DailyLogFileTest, UnwritableFolderIsAFailureNotAnError) {
  fs::create_directories(root_);
  std::ofstream(root_ / "blocked") << "a file where the folder should be";
  DailyLogFile log(platform::PathUtf8(root_ / "blocked" / "Log") + platform::kPathSeparator,
                   "PunchFetchSvc-", 30);
  EXPECT_FALSE(log.Write("lost", kDay));
}

// Lines lost because the folder or the day's file cannot be written: each spell of failures is
// reported once, with what could not be written and why, and the log goes on when it can again.
TEST_F(DailyLogFileTest, LostLinesAreReportedOncePerSpell) {
  struct Report {
    std::string path;
    std::string reason;
  };
  std::vector<Report> reports;
  DailyLogFile log(folder_, "PunchFetchSvc-", 30,
                   [&](const std::string& path, const std::string& reason) {
                     reports.push_back({path, reason});
                   });
  const fs::path folder = platform::Utf8Path(folder_);
  fs::create_directories(folder.parent_path().parent_path());
  std::ofstream(folder.parent_path()) << "a file where the log folder should be";  // Log, not Log/

  EXPECT_FALSE(log.Write("lost 1", kDay));
  EXPECT_FALSE(log.Write("lost 2", kDay));
  EXPECT_FALSE(log.Write("lost 3", kDay));
  ASSERT_EQ(reports.size(), 1u) << "the blocked folder";
  EXPECT_EQ(reports[0].path, folder_);
  EXPECT_FALSE(reports[0].reason.empty());

  fs::remove(folder.parent_path());
  EXPECT_TRUE(log.Write("written", kDay));
  EXPECT_EQ(reports.size(), 1u) << "a written line is no failure";

  // The next day's file is a folder: a new spell, reported again, with the file's name.
  fs::create_directories(platform::Utf8Path(log.PathFor(kNextDay)));
  EXPECT_FALSE(log.Write("lost 4", kNextDay));
  EXPECT_FALSE(log.Write("lost 5", kNextDay));
  ASSERT_EQ(reports.size(), 2u) << "the blocked file";
  EXPECT_EQ(reports[1].path, log.PathFor(kNextDay));
  EXPECT_FALSE(reports[1].reason.empty());
  EXPECT_EQ(Read("PunchFetchSvc-20120605.log"), "written\r\n");
}

}  // namespace
}  // namespace punchfetchsvc
