// A stop request during a download: the cycle stores no punch after it, the terminal keeps its
// records, and the download is logged and recorded as a failed one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

#include "attendance/terminal/network/network_terminal.h"
#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/network_server.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

using ::testing::ElementsAre;
using Table = std::vector<std::vector<std::string>>;

const std::string kNow = "2012-6-5 8:00:07";

using CycleFixtureTest = CycleFixture;

struct StopCase {
  const char* name;
  int stop_at_read;    // the stop is asked for during this NextRecord call (1: the first)
  std::string stored;  // the cards stored, in order
  int correct;
  const char* copy;  // the text copy's lines
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class StopDuringDownload : public CycleFixture, public ::testing::WithParamInterface<StopCase> {};

// Three punches; the record being read when the stop comes is still stored and copied, none after
// it, and the terminal is never cleared, not even when every record was read.
TEST_P(StopDuringDownload, StoresNothingAfterTheStopAndKeepsTheTerminalsRecords) {
  const StopCase& c = GetParam();
  for (auto policy : {kTrayCycle, kServiceCycle}) {
    SCOPED_TRACE(policy.recalculates ? "tray" : "service");
    Execute("delete from TIMCDA");
    Execute("delete from SYSLOG");
    view_.log.clear();
    view_.stop_requested = nullptr;
    MakeDue(2);
    HookedTerminal terminal(
        Terminal(2, {Punch("10025", 58, 13), Punch("10026", 59, 2), Punch("10027", 59, 30)}));
    terminal.read_hook_at = c.stop_at_read;
    terminal.before_read = [&] { view_.stop_requested = [] { return true; }; };
    terminal.before_clear = [] { ADD_FAILURE() << "a stopped download cleared its terminal"; };

    Presenter(terminal, policy)->RunCycle();

    EXPECT_EQ(Scalar("select group_concat(Cardno) from TIMCDA"), c.stored);
    EXPECT_EQ(terminal.Punches().size(), 3u);
    EXPECT_TRUE(terminal.Enabled());
    EXPECT_FALSE(terminal.Connected());
    EXPECT_EQ(view_.log.at(1), kNow + " 机器2的数据下载失败...");
    EXPECT_TRUE(view_.errors.empty());
    ASSERT_EQ(TextCopies().size(), 1u);
    EXPECT_EQ(TextCopies().at(0).second, c.copy);
    EXPECT_EQ(Rows("select LOG004 from SYSLOG"),
              (Table{{"下载时间：" + kNow + ",设备2设备记录数据,共3条,正确" +
                      std::to_string(c.correct) + "条,错误0条"}}));
    EXPECT_TRUE(view_.timer);
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringDownload,
                         ::testing::Values(StopCase{"AtTheFirstRecord", 1, "10025", 1,
                                                    "    10025\t2012-06-05 07:58:13\t2\r\n"},
                                           StopCase{"MidStore", 2, "10025,10026", 2,
                                                    "    10025\t2012-06-05 07:58:13\t2\r\n"
                                                    "    10026\t2012-06-05 07:59:02\t2\r\n"},
                                           StopCase{"AfterTheLastRecord", 4, "10025,10026,10027", 3,
                                                    "    10025\t2012-06-05 07:58:13\t2\r\n"
                                                    "    10026\t2012-06-05 07:59:02\t2\r\n"
                                                    "    10027\t2012-06-05 07:59:30\t2\r\n"}),
                         test_support::CaseName());

// A served network terminal of many records, read whole before the first store: a stop while
// the punches are being stored ends the storing at once, and the terminal keeps every record,
// although its link is still good.
TEST_F(CycleFixtureTest, StopMidStoreOfAServedTerminalLeavesItUncleared) {
  constexpr int kRecords = 3000;
  constexpr int kStoredBeforeStop = 100;
  SimulatedTerminalConfig served;
  for (int i = 0; i < kRecords; ++i) served.punches.push_back(Punch("10025", i / 60 % 60, i % 60));
  sim::NetworkTerminalServer server("127.0.0.1", 0, served, {});
  server.Start();
  ServeDevice2At(server.Port());
  MakeDue(2);
  network::NetworkTerminal terminal;
  // Asked once before each record: the stop comes after this many were stored.
  std::atomic<int> asked = 0;
  view_.stop_requested = [&] { return ++asked > kStoredBeforeStop; };

  Presenter(terminal, kServiceCycle)->RunCycle();

  EXPECT_EQ(server.Punches().size(), static_cast<std::size_t>(kRecords));
  EXPECT_THAT(view_.log,
              ElementsAre(kNow + " 开始下载机器2的数据...", kNow + " 机器2的数据下载失败..."));
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), std::to_string(kStoredBeforeStop));
  EXPECT_EQ(Rows("select LOG004 from SYSLOG"),
            (Table{{"下载时间：" + kNow + ",设备2设备记录数据,共3000条,正确100条,错误0条"}}));
}

}  // namespace
}  // namespace attendance::testing
