// A download whose punches go to the server a window at a time: counts, record list and text copy
// as the answers come, in the order read; the clear after every answer; an answer's error ending
// the download.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "attendance/tests/cycle_fixture.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

const std::string kNow = "2012-6-5 8:00:07";
constexpr int kPunches = 300;  // several windows' worth

// What punch n of the terminal is: a blank number, an unknown card (stored as an error) or the
// demo's employee.
enum class Kind { kBlank, kUnknown, kKnown };

struct WindowCase {
  const char* name;
  int blank_every;  // 0: none
  int unknown_every;
};

class DownloadWindowTest : public CycleFixture, public ::testing::WithParamInterface<WindowCase> {
 protected:
  static Kind KindOf(const WindowCase& c, int n) {
    if (c.blank_every && n % c.blank_every == c.blank_every - 1) return Kind::kBlank;
    if (c.unknown_every && n % c.unknown_every == 0) return Kind::kUnknown;
    return Kind::kKnown;
  }
  static std::string Card(Kind kind) {
    return kind == Kind::kBlank ? " " : kind == Kind::kUnknown ? "99999" : "10025";
  }
  static std::string Line(Kind kind, int n) {
    char line[64];
    std::snprintf(line, sizeof line, "%9s\t2012-06-05 07:%02d:%02d\t2\r\n", Card(kind).c_str(),
                  n / 60, n % 60);
    return line;
  }

  // Runs `sql` on the database file beside the server: what no client may do.
  void OnTheFile(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server_.dir() / "hrm.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
};

TEST_P(DownloadWindowTest, CountsAndTextCopyFollowTheAnswersInOrder) {
  const WindowCase& c = GetParam();
  MakeDue(2);
  std::vector<SimulatedPunch> punches;
  std::string copy;
  int correct = 0, error = 0, blanks = 0;
  for (int n = 0; n < kPunches; ++n) {
    const Kind kind = KindOf(c, n);
    punches.push_back(Punch(Card(kind), n / 60, n % 60));
    if (kind == Kind::kBlank) {
      ++blanks;
      ++error;
      continue;
    }
    copy += Line(kind, n);
    ++(kind == Kind::kKnown ? correct : error);
  }
  HookedTerminal terminal(Terminal(2, punches));
  auto presenter = Presenter(terminal, kServiceCycle);
  presenter->RunCycle();

  // The service keeps its link: it had the whole window.
  EXPECT_EQ(dm_.adoCon().Window(), dataserver::kDefaultWindow);
  EXPECT_EQ(presenter->LastDownload().CorrectCount, correct);
  EXPECT_EQ(presenter->LastDownload().ErrorCount, error);
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), std::to_string(correct));
  const auto copies = TextCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].second, copy);
  const std::string summary = "下载时间：" + kNow + ",设备2设备记录数据,共" +
                              std::to_string(kPunches) + "条,正确" + std::to_string(correct) +
                              "条,错误" + std::to_string(error) + "条";
  EXPECT_EQ(SysLog().at(0).at(1), summary);
  if (blanks == 0) {
    EXPECT_EQ(view_.log.at(1), kNow + " 机器2的数据下载完成,共" + std::to_string(kPunches) + "...");
    EXPECT_TRUE(terminal.Punches().empty());
  } else {
    EXPECT_EQ(view_.log.at(1), kNow + " 机器2的数据下载失败...");
    EXPECT_EQ(terminal.Punches().size(), static_cast<size_t>(kPunches));
  }
}

const WindowCase kWindowCases[] = {
    {"EveryPunchAnsweredThenCleared", 0, 7},
    {"BlankNumbersInTheirTurnAndNotCleared", 11, 7},
};
INSTANTIATE_TEST_SUITE_P(Window, DownloadWindowTest, ::testing::ValuesIn(kWindowCases),
                         test_support::CaseName());

// The database refuses one punch with an error while later ones are in flight: the download
// ends there, the terminal keeps every record, and the next download stores what is missing.
TEST_F(DownloadWindowTest, AnAnsweredErrorEndsTheDownloadUncleared) {
  constexpr int kRefused = 150;
  OnTheFile(
      "CREATE TRIGGER refuse_one BEFORE INSERT ON TIMCDA WHEN NEW.CDA002 = '2012-06-05 07:02:30' "
      "BEGIN SELECT RAISE(ABORT, 'punch refused by the database'); END");
  MakeDue(2);
  std::vector<SimulatedPunch> punches;
  for (int n = 0; n < kPunches; ++n) punches.push_back(Punch("10025", n / 60, n % 60));
  HookedTerminal terminal(Terminal(2, punches));
  auto presenter = Presenter(terminal);
  presenter->RunCycle();

  ASSERT_EQ(view_.log.size(), 2u);
  EXPECT_THAT(view_.log[1], ::testing::StartsWith(kNow + " 下载出错:"));
  EXPECT_THAT(view_.log[1], ::testing::HasSubstr("punch refused by the database"));
  EXPECT_EQ(terminal.Punches().size(), static_cast<size_t>(kPunches));
  EXPECT_THAT(terminal.Calls(), ::testing::Not(::testing::Contains("ClearAttendanceLog(2)")));
  EXPECT_TRUE(TextCopies().empty());
  // Those before it, and those sent after it within the window, each stored on its own.
  const int stored = std::stoi(Scalar("select count(*) from TIMCDA"));
  EXPECT_GE(stored, kRefused);
  EXPECT_LT(stored, kRefused + dataserver::kDefaultWindow);
  EXPECT_EQ(Scalar("select count(*) from TIMCDA where CDA002 = '2012-06-05 07:02:30'"), "0");
  EXPECT_EQ(presenter->LastDownload().CorrectCount, stored);

  OnTheFile("DROP TRIGGER refuse_one");
  view_.log.clear();
  presenter->RunCycle();
  EXPECT_EQ(view_.log.at(1), kNow + " 机器2的数据下载完成,共" + std::to_string(kPunches));
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), std::to_string(kPunches));
  // What the first download stored comes back as duplicates.
  EXPECT_EQ(presenter->LastDownload().CorrectCount, kPunches - stored);
  EXPECT_EQ(presenter->LastDownload().ErrorCount, stored);
}

}  // namespace
}  // namespace attendance::testing
