// The live mode against a demo HRM database on the real dataserver and terminals served over the
// network protocol on loopback: a punch stored at once and copied, the scheduled download in the
// session storing no second row (also after a restart), a punch the store refused stored by the
// next download, a terminal that drops and comes back, the terminal list followed, and the stop.
#include "attendance/live_sessions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "attendance/live_copy.h"
#include "attendance/shared_log_view.h"
#include "attendance/tests/cycle_fixture.h"
#include "platform/codepage.h"
#include "sim/terminal/network_server.h"
#include "tests/support/case_name.h"
#include "tests/support/eventually.h"

namespace attendance::testing {
namespace {

using ::testing::HasSubstr;
using Table = std::vector<std::vector<std::string>>;

constexpr int kMachine = 10;
constexpr auto kWait = std::chrono::milliseconds(10000);

// A punch pressed at 2012-06-05 07:30:SS.
PunchTime At(int second) {
  return {2012, 6, 5, 7, 30, second};
}

class LiveSessionsTest : public CycleFixture {
 protected:
  // Only the test's own network terminals: the demo's would be live too.
  LiveSessionsTest() { Execute("delete from TIMMAC where MAC001 >= 10 or MAC012 = '2'"); }
  ~LiveSessionsTest() override { live_.reset(); }

  // A served terminal holding `punches`, and its device row (MAC001 = MAC002 = machine).
  void Serve(int machine, std::vector<SimulatedPunch> punches = {}, std::uint16_t port = 0) {
    auto config = Terminal(machine, std::move(punches));
    servers_[machine] = std::make_unique<sim::NetworkTerminalServer>("127.0.0.1", port, config,
                                                                     sim::ServeOptions{});
    servers_[machine]->Start();
    const std::string m = std::to_string(machine);
    if (port == 0)
      Execute(
          "insert into TIMMAC (MAC001, MAC002, MAC003, MAC004, MAC008, MAC009, MAC010, MAC011, "
          "MAC012, MAC013, MAC014) values (" +
          m + ", '" + m + "', 'T" + m + "', '01', '1', '1', " +
          std::to_string(servers_[machine]->Port()) + ", 0, '2', '127.0.0.1', '')");
  }

  void StartLive() {
    LiveOptions options;
    options.first_retry = std::chrono::milliseconds(50);
    options.last_retry = std::chrono::milliseconds(200);
    options.store_links = 2;
    live_ = std::make_unique<LiveSessions>(
        selector_, host_, user_, shared_, clock_, kServiceCycle,
        [](network::StopRequested stop) {
          network::NetworkSettings settings;
          settings.connect_timeout = settings.reply_timeout = std::chrono::milliseconds(1000);
          settings.stop_requested = std::move(stop);
          return std::make_unique<network::NetworkTerminal>(settings);
        },
        options);
    live_->Follow();
  }

  bool AllLinked(int count) {
    return test_support::Eventually([&] { return live_->LinkedCount() == count; }, kWait);
  }

  // Presses until the terminal sends the punch to a registered client.
  void Press(int machine, const std::string& card, int second) {
    ASSERT_EQ(servers_[machine]->Press(card, At(second)), sim::PressOutcome::kSent);
  }

  Table Punches() { return Rows("select CDA005, Cardno, CDA002 from TIMCDA order by CDA002"); }

  bool PunchCount(std::size_t count) {
    return test_support::Eventually([&] { return Punches().size() == count; }, kWait);
  }

  // The download of the machine due now, in its session, until it is done.
  void ScheduledDownload(int machine) {
    MakeDue(machine);
    live_->RunTick();
    live_->WaitIdle();
    Execute("update TIMMAC set MAC007 = ''");
  }

  std::string LiveCopyText(int machine) {
    for (const auto& [name, bytes] : TextCopies())
      if (name == std::to_string(machine) + std::string(kLiveCopySuffix)) return bytes;
    return "";
  }

  std::string Log() const {
    std::string text;
    for (const auto& line : view_.log) text += line + "\n";
    return text;
  }

  std::map<int, std::unique_ptr<sim::NetworkTerminalServer>> servers_;
  SharedLogView shared_{view_};
  SimulatedTerminal unused_{Terminal(1)};
  DownloadPresenter selector_{dm_,    store_,          unused_,      shared_,
                              clock_, ProgramFolder(), kServiceCycle};
  std::unique_ptr<LiveSessions> live_;
};

TEST_F(LiveSessionsTest, ALivePunchIsStoredAndCopied) {
  Serve(kMachine);
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  Press(kMachine, "10025", 1);
  ASSERT_TRUE(PunchCount(1)) << Log();
  EXPECT_EQ(Punches(), (Table{{"10", "10025", "2012-06-05 07:30:01"}}));
  EXPECT_EQ(LiveCopyText(kMachine), "    10025\t2012-06-05 07:30:01\t10\r\n");
  EXPECT_THAT(Log(), HasSubstr(" 机器10的实时连接已建立"));
  // Kept in the terminal's log for the scheduled download.
  EXPECT_EQ(servers_[kMachine]->Punches().size(), 1u);
}

// A card number with a control character, in the terminal's code page: the live copy gets it as
// the scheduled download's copy would, the control character as \xNN (no employee has it, so the
// store refuses it as it refuses the download's).
TEST_F(LiveSessionsTest, ACardNumberIsCopiedAsTheDownloadShowsIt) {
  Serve(kMachine);
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  Press(kMachine,
        "张\x01"
        "7",
        1);
  ASSERT_TRUE(test_support::Eventually([&] { return !LiveCopyText(kMachine).empty(); }, kWait))
      << Log();
  EXPECT_EQ(LiveCopyText(kMachine),
            platform::Utf8ToAnsi("  张\\x017\t2012-06-05 07:30:01\t10\tnot stored\r\n"));
  EXPECT_TRUE(Punches().empty());
}

struct DownloadCase {
  const char* name;
  bool restart;  // the service restarts between the live punches and the download
};

class LiveThenScheduled : public LiveSessionsTest,
                          public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(LiveThenScheduled, WritesNoSecondRowAndCountsLivePunchesAsCorrect) {
  // One punch the terminal held before the session, two taken live.
  Serve(kMachine, {Punch("10026", 29, 59)});
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  Press(kMachine, "10025", 1);
  Press(kMachine, "10027", 2);
  ASSERT_TRUE(PunchCount(2)) << Log();
  if (GetParam().restart) {
    live_.reset();
    StartLive();
    ASSERT_TRUE(AllLinked(1)) << Log();
  }

  ScheduledDownload(kMachine);
  EXPECT_EQ(Punches(), (Table{{"10", "10026", "2012-06-05 07:29:59"},
                              {"10", "10025", "2012-06-05 07:30:01"},
                              {"10", "10027", "2012-06-05 07:30:02"}}));
  const Table syslog = SysLog();
  ASSERT_EQ(syslog.size(), 1u);
  EXPECT_THAT(syslog[0][1], HasSubstr("设备记录数据,共3条,正确3条,错误0条"));
  EXPECT_TRUE(servers_[kMachine]->Punches().empty()) << "the download clears the terminal";
  EXPECT_EQ(LiveCopyText(kMachine), "") << "cleared with the terminal";
  EXPECT_EQ(live_->LinkedCount(), 1);

  // Live again after the download, on the same link.
  Press(kMachine, "10028", 3);
  ASSERT_TRUE(PunchCount(4)) << Log();
}

INSTANTIATE_TEST_SUITE_P(Table, LiveThenScheduled,
                         ::testing::Values(DownloadCase{"SameService", false},
                                           DownloadCase{"AfterRestart", true}),
                         test_support::CaseName());

TEST_F(LiveSessionsTest, APunchTheStoreRefusedIsStoredByTheNextDownload) {
  Serve(kMachine);
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  server_.Kill();
  Press(kMachine, "10025", 1);
  ASSERT_TRUE(test_support::Eventually(
      [&] { return LiveCopyText(kMachine).find("not stored") != std::string::npos; }, kWait))
      << Log();
  EXPECT_EQ(LiveCopyText(kMachine), "    10025\t2012-06-05 07:30:01\t10\tnot stored\r\n");
  EXPECT_THAT(Log(), HasSubstr(" 机器10的实时考勤记录未能存入,留待定时下载:"));

  server_.Start();
  ScheduledDownload(kMachine);
  EXPECT_EQ(Punches(), (Table{{"10", "10025", "2012-06-05 07:30:01"}}));
  ASSERT_EQ(SysLog().size(), 1u);
  EXPECT_THAT(SysLog()[0][1], HasSubstr("共1条,正确1条,错误0条"));
}

TEST_F(LiveSessionsTest, ATerminalThatDropsAndComesBackIsLiveAgain) {
  Serve(kMachine);
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  const std::uint16_t port = servers_[kMachine]->Port();
  servers_[kMachine].reset();
  ASSERT_TRUE(AllLinked(0)) << Log();
  // Several tries fail while it is away: the loss is logged once.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Serve(kMachine, {}, port);
  ASSERT_TRUE(AllLinked(1)) << Log();
  Press(kMachine, "10025", 1);
  ASSERT_TRUE(PunchCount(1)) << Log();
  const std::string log = Log();
  std::size_t lost = 0;
  for (std::size_t at = 0; (at = log.find("的实时连接中断", at)) != std::string::npos; ++at) ++lost;
  EXPECT_EQ(lost, 1u) << log;
}

TEST_F(LiveSessionsTest, TheTerminalListIsFollowed) {
  Serve(kMachine);
  StartLive();
  ASSERT_TRUE(AllLinked(1)) << Log();
  Serve(kMachine + 1);
  live_->Follow();
  ASSERT_TRUE(AllLinked(2)) << Log();
  Execute("delete from TIMMAC where MAC001 = " + std::to_string(kMachine));
  live_->Follow();
  EXPECT_EQ(live_->LinkedCount(), 1);
  // The removed terminal's session ended: nobody takes its punches any more.
  EXPECT_EQ(servers_[kMachine]->Press("10025", At(1)), sim::PressOutcome::kKept);
  Press(kMachine + 1, "10026", 2);
  ASSERT_TRUE(PunchCount(1)) << Log();
  EXPECT_EQ(Punches()[0][0], "11");
}

TEST_F(LiveSessionsTest, AStopEndsEverySessionWithinASecond) {
  for (int i = 0; i < 5; ++i) Serve(kMachine + i);
  StartLive();
  ASSERT_TRUE(AllLinked(5)) << Log();
  const auto start = std::chrono::steady_clock::now();
  live_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // Each terminal was told: its punches are no longer sent to anyone.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(test_support::Eventually(
        [&] { return servers_[kMachine + i]->Press("10025", At(i)) == sim::PressOutcome::kKept; },
        kWait));
  }
}

}  // namespace
}  // namespace attendance::testing
