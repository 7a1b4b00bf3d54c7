// Live sessions of the network binding against the served terminal on loopback: punches pressed
// arrive as events in every layout, also in a burst, and stay in the log, a disabled terminal
// refuses them, a download runs inside the session, one connection at a time, and the session's
// end.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "attendance/terminal/network/network_terminal.h"
#include "sim/terminal/network_server.h"
#include "tests/support/case_name.h"

namespace sim {
namespace {

using attendance::PunchRecord;
using attendance::PunchTime;
using attendance::network::EventLayout;
using attendance::network::NetworkTerminal;
using sim::EnrolmentMode;

// The longest wait for something expected; the waits end as soon as it happens.
constexpr auto kEventWait = std::chrono::milliseconds(3000);
constexpr PunchTime kTime{2026, 3, 4, 8, 15, 30};

attendance::TerminalLink Link(std::uint16_t port) {
  return {attendance::LinkKind::kNetwork, 1, "127.0.0.1", port};
}

// The next punch within the wait, as a session takes it.
std::optional<PunchRecord> WaitPunch(NetworkTerminal& terminal) {
  const auto end = std::chrono::steady_clock::now() + kEventWait;
  // Waits in slices of 100 ms so that a lost link ends the wait early instead of using up the full
  // time.
  while (std::chrono::steady_clock::now() < end && terminal.IsLinked())
    if (auto punch = terminal.NextPunch(std::chrono::milliseconds(100))) return punch;
  return std::nullopt;
}

struct LayoutCase {
  const char* name;
  EventLayout layout;
  EnrolmentMode mode;
  std::string card;
};

class LiveLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The whole path of one press for each layout: the card goes in at the server, comes out of the
// client's event as the same text, and is in the server's log as well.
TEST_P(LiveLayouts, APressArrivesAsAnEventAndStaysInTheLog) {
  ServeOptions options;
  options.event_layout = GetParam().layout;
  sim::SimulatedTerminalConfig config;
  config.mode = GetParam().mode;
  NetworkTerminalServer server("127.0.0.1", 0, config, options);
  server.Start();
  NetworkTerminal terminal;
  ASSERT_TRUE(terminal.OpenLive(Link(server.Port()))) << terminal.LastFailure();

  EXPECT_EQ(server.Press(GetParam().card, kTime), PressOutcome::kSent);
  EXPECT_EQ(WaitPunch(terminal), (PunchRecord{GetParam().card, kTime}));
  // The size is asserted first because the next line indexes the first punch.
  ASSERT_EQ(server.Punches().size(), 1u);
  EXPECT_EQ(server.Punches()[0].time, kTime);
  terminal.CloseLive();
}

// Text layouts run with a text terminal and number layouts with a number terminal. 65535 is the
// largest value 16 bits hold, while 2000000000 needs a wider field.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveLayouts,
    ::testing::Values(
        LayoutCase{"Text32", EventLayout::kText32, EnrolmentMode::kText, "999111333"},
        LayoutCase{"Text36", EventLayout::kText36, EnrolmentMode::kText, "A-17"},
        LayoutCase{"Text37", EventLayout::kText37, EnrolmentMode::kText, "10025"},
        LayoutCase{"Text52", EventLayout::kText52, EnrolmentMode::kText,
                   "123456789012345678901234"},
        LayoutCase{"Number10", EventLayout::kNumber10, EnrolmentMode::kNumber, "65535"},
        LayoutCase{"Number12", EventLayout::kNumber12, EnrolmentMode::kNumber, "2000000000"},
        LayoutCase{"Number14", EventLayout::kNumber14, EnrolmentMode::kNumber, "7"}),
    test_support::CaseName());

// The server runs from construction, but each test opens its own link, as some need a client other
// than live_. Since live_ is declared after server_, it is destroyed first, while the server still
// exists.
class LiveSession : public ::testing::Test {
 protected:
  LiveSession() { server_.Start(); }

  // Called while server_ is being initialised, so it must not touch the fixture's members.
  ServeOptions Options() {
    ServeOptions options;
    options.one_connection = true;
    return options;
  }

  NetworkTerminalServer server_{"127.0.0.1", 0, {}, Options()};
  NetworkTerminal live_;
};

// Follows one session through pause, download, clear and resume. Presses are refused from
// PauseLive on and accepted again after ResumeLive.
TEST_F(LiveSession, ADisabledTerminalRefusesAPressUntilItsDownloadEnds) {
  ASSERT_TRUE(live_.OpenLive(Link(server_.Port()))) << live_.LastFailure();
  EXPECT_EQ(server_.Press("10025", kTime), PressOutcome::kSent);
  ASSERT_TRUE(WaitPunch(live_));

  // The download in the session: the punch delivered live is read again, from the log.
  ASSERT_TRUE(live_.PauseLive()) << live_.LastFailure();
  EXPECT_EQ(server_.Press("10026", kTime), PressOutcome::kRefused);
  // Still one record: the refused press of 10026 left nothing in the log.
  EXPECT_EQ(live_.RecordCount(1), 1);
  ASSERT_TRUE(live_.LoadRecords(1)) << live_.LastFailure();
  EXPECT_EQ(live_.NextRecord(1), (PunchRecord{"10025", kTime}));
  EXPECT_EQ(live_.NextRecord(1), std::nullopt);
  EXPECT_TRUE(live_.ClearRecords(1));
  EXPECT_TRUE(live_.SetEnabled(1, true));
  ASSERT_TRUE(live_.ResumeLive()) << live_.LastFailure();

  EXPECT_EQ(server_.Press("10027", kTime), PressOutcome::kSent);
  EXPECT_EQ(WaitPunch(live_), (PunchRecord{"10027", kTime}));
  // The clear removed 10025 and 10026 was never kept, so 10027 stands alone.
  EXPECT_EQ(server_.Punches().size(), 1u);
}

// Opening for a download is enough to make the terminal refuse presses, as the test never calls
// SetEnabled. It then checks that closing the connection lifts this.
TEST_F(LiveSession, AClientThatGoesFreesTheTerminalItDisabled) {
  NetworkTerminal download;
  ASSERT_TRUE(download.Open(Link(server_.Port()))) << download.LastFailure();
  EXPECT_EQ(server_.Press("10025", kTime), PressOutcome::kRefused);
  download.Close();
  const auto end = std::chrono::steady_clock::now() + kEventWait;
  PressOutcome outcome = PressOutcome::kRefused;
  // The server may notice the closed connection a little later, so the press is repeated until it
  // is no longer refused or the wait runs out.
  while (outcome == PressOutcome::kRefused && std::chrono::steady_clock::now() < end) {
    outcome = server_.Press("10025", kTime);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(outcome, PressOutcome::kKept);  // nobody registered
}

TEST_F(LiveSession, OneConnectionAtATime) {
  ASSERT_TRUE(live_.OpenLive(Link(server_.Port()))) << live_.LastFailure();
  attendance::network::NetworkSettings settings;
  // Keeps the wait for a reply short, since this second open is expected to fail.
  settings.reply_timeout = std::chrono::milliseconds(500);
  NetworkTerminal second(settings);
  EXPECT_FALSE(second.Open(Link(server_.Port())));
  // The live session goes on.
  EXPECT_EQ(server_.Press("10025", kTime), PressOutcome::kSent);
  EXPECT_TRUE(WaitPunch(live_));
}

// The client counts as unlinked at once, but the server may still send for a moment. The loop
// therefore starts from kSent and presses until the outcome changes; kKept means the punch went to
// the log with no session to receive it.
TEST_F(LiveSession, AfterTheSessionEndsPunchesAreOnlyKept) {
  ASSERT_TRUE(live_.OpenLive(Link(server_.Port()))) << live_.LastFailure();
  live_.CloseLive();
  EXPECT_FALSE(live_.IsLinked());
  const auto end = std::chrono::steady_clock::now() + kEventWait;
  PressOutcome outcome = PressOutcome::kSent;
  while (outcome == PressOutcome::kSent && std::chrono::steady_clock::now() < end) {
    outcome = server_.Press("10025", kTime);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(outcome, PressOutcome::kKept);
}

// The card has 25 characters, one more than the longest in the layout table. The press must throw
// before anything is logged; no client is connected, so the check does not depend on a session.
TEST_F(LiveSession, ACardTheLayoutCannotCarryIsNotKept) {
  EXPECT_THROW(server_.Press(std::string(25, '1'), kTime), attendance::network::ProtocolError);
  EXPECT_TRUE(server_.Punches().empty());
}

TEST(LiveSessionLost, ATerminalThatGoesEndsTheSession) {
  // Held by pointer so that the test can destroy the server while the session is open.
  auto server = std::make_unique<NetworkTerminalServer>(
      "127.0.0.1", 0, sim::SimulatedTerminalConfig{}, ServeOptions{});
  server->Start();
  NetworkTerminal live;
  ASSERT_TRUE(live.OpenLive(Link(server->Port())));
  server.reset();
  EXPECT_EQ(WaitPunch(live), std::nullopt);
  // WaitPunch also returns nothing when its time runs out, so this check is what shows that the
  // link was lost.
  EXPECT_FALSE(live.IsLinked());
  EXPECT_FALSE(live.LastFailure().empty());
}

// Presses that come while the client acknowledges the one before are sent all the same.
TEST(LiveSessionBurst, EveryPressOfABurstArrives) {
  NetworkTerminalServer server("127.0.0.1", 0, {}, ServeOptions{});
  server.Start();
  NetworkTerminal live;
  ASSERT_TRUE(live.OpenLive(Link(server.Port())));
  constexpr int kPresses = 200;
  // Presses from a second thread while the main thread takes the events, so that sending and
  // acknowledging overlap.
  std::thread presser([&] {
    for (int i = 0; i < kPresses; ++i) {
      server.Press(std::to_string(10000 + i), kTime);
      // Pauses after presses 0, 3, 6 and so on, which mixes presses made back to back with spaced
      // ones.
      if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int taken = 0;
  // A missing punch ends the loop after one full wait, so a loss shows as a count below 200 and
  // not as a hang.
  while (taken < kPresses)
    if (WaitPunch(live))
      ++taken;
    else
      break;
  // Must be reached on every path once the thread runs, because destroying a joinable std::thread
  // ends the program. For that reason no ASSERT stands between its start and this line.
  presser.join();
  EXPECT_EQ(taken, kPresses);
}

}  // namespace
}  // namespace sim
