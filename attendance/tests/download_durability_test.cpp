// A server killed in the middle of a download loses no punch the cycle counted as stored.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "attendance/tests/cycle_fixture.h"

namespace attendance::testing {
namespace {

// The n-th punch of the terminal, each at a second of its own from 07:00:00.
SimulatedPunch NthPunch(int n) {
  return Punch("10025", n / 60, n % 60);
}

std::string NthPunchTime(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "2012-06-05 07:%02d:%02d", n / 60, n % 60);
  return text;
}

TEST_F(CycleFixture, ServerKilledMidDownloadKeepsEveryCountedPunch) {
  constexpr int kPunches = 2000;
  constexpr int kKillAtRead = 300;
  MakeDue(2);
  std::vector<SimulatedPunch> punches;
  for (int n = 0; n < kPunches; ++n) punches.push_back(NthPunch(n));
  HookedTerminal terminal(Terminal(2, punches));
  // The kill comes from another thread while the cycle goes on storing, so it lands at any point
  // of a call: before, during or after its commit.
  std::promise<void> reached;
  terminal.read_hook_at = kKillAtRead;
  terminal.before_read = [&] { reached.set_value(); };
  std::thread killer([&, at = reached.get_future()] {
    at.wait();
    server_.Kill();
  });
  auto presenter = Presenter(terminal);
  presenter->RunCycle();
  killer.join();

  const int counted = presenter->LastDownload().CorrectCount;
  ASSERT_GE(counted, kKillAtRead - 1);
  ASSERT_LT(counted, kPunches) << "the cycle ended before the kill reached the server";
  EXPECT_EQ(terminal.Punches().size(), static_cast<size_t>(kPunches));  // nothing was cleared

  server_.Start();  // the database is opened afresh, as after a crash
  const auto stored = Rows("select CDA002 from TIMCDA order by CDA002");
  // Every counted punch; at most one more, whose commit was done when the reply was lost.
  ASSERT_GE(stored.size(), static_cast<size_t>(counted));
  EXPECT_LE(stored.size(), static_cast<size_t>(counted) + 1);
  for (size_t n = 0; n < stored.size(); ++n) {
    ASSERT_EQ(stored[n].at(0), NthPunchTime(static_cast<int>(n))) << "punch " << n;
  }
}

}  // namespace
}  // namespace attendance::testing
