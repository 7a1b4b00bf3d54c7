// The per-address login back-off, on a clock of the test's own.
#include "dataserver/server/login_throttle.h"

#include <gtest/gtest.h>

namespace dataserver {
namespace {

using std::chrono::seconds;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, FreeFailuresThenOneTurnASecondThenRefusal) {
  LoginThrottle throttle(2, seconds(1), seconds(3), seconds(60));
  const Clock::time_point t0{};
  const std::string a = "192.0.2.1", b = "192.0.2.2";
  EXPECT_EQ(throttle.Admit(a, t0), Clock::duration::zero());
  throttle.Failed(a, t0);
  throttle.Failed(a, t0);
  // Attempts at once take the next turns, a second apart, until the wait is too long.
  const struct {
    const char* what;
    std::optional<Clock::duration> wait;
  } turns[] = {{"first", seconds(0)},
               {"second", seconds(1)},
               {"third", seconds(2)},
               {"fourth", seconds(3)},
               {"fifth: refused", std::nullopt}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(throttle.Admit(a, t0), t.wait);
  }
  // Another address is not held by it.
  EXPECT_EQ(throttle.Admit(b, t0), Clock::duration::zero());
  // Turns free up as time passes; failures are forgotten after a quiet minute.
  EXPECT_EQ(throttle.Admit(a, t0 + seconds(10)), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit(a, t0 + seconds(61)), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit(a, t0 + seconds(61)), Clock::duration::zero());
}

TEST(LoginThrottle, ASuccessClearsTheAddress) {
  LoginThrottle throttle(1, seconds(1), seconds(3), seconds(60));
  const Clock::time_point t0{};
  throttle.Failed("a", t0);
  EXPECT_EQ(throttle.Admit("a", t0), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit("a", t0), seconds(1));
  throttle.Succeeded("a");
  EXPECT_EQ(throttle.Admit("a", t0), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit("a", t0), Clock::duration::zero());
}

// Guesses spread over many addresses share one schedule; an address that never failed is not
// held by it.
TEST(LoginThrottle, FailedAddressesTogetherGetAFewTurnsASecond) {
  LoginThrottle throttle(5, seconds(1), seconds(2), seconds(60), std::chrono::milliseconds(100));
  const Clock::time_point t0{};
  for (int i = 0; i < 100; ++i) throttle.Failed("10.0.0." + std::to_string(i), t0);
  int admitted = 0, refused = 0;
  for (int i = 0; i < 100; ++i) {
    const auto wait = throttle.Admit("10.0.0." + std::to_string(i), t0);
    if (!wait) {
      ++refused;
      continue;
    }
    EXPECT_EQ(*wait, admitted * std::chrono::milliseconds(100));
    ++admitted;
  }
  EXPECT_EQ(admitted, 21) << "turns 0 to 2 s, 100 ms apart";
  EXPECT_EQ(refused, 79);
  EXPECT_EQ(throttle.Admit("192.0.2.9", t0), Clock::duration::zero());
}

// A full table makes room by its oldest records, so an address failing now is still held.
TEST(LoginThrottle, AFullTableForgetsItsOldestRecordsOnly) {
  LoginThrottle throttle(1, seconds(1), seconds(1), std::chrono::hours(1), Clock::duration::zero());
  const Clock::time_point t0{};
  throttle.Failed("guesser", t0 + seconds(100));
  for (size_t i = 0; i < LoginThrottle::kMaxRecords + 10; ++i) {
    throttle.Failed("spread " + std::to_string(i), t0 + std::chrono::milliseconds(i));
  }
  const auto now = t0 + seconds(100);
  EXPECT_EQ(throttle.Admit("guesser", now), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit("guesser", now), seconds(1));
  EXPECT_EQ(throttle.Admit("guesser", now), std::nullopt);
  // The first of the spread ones are gone: free again.
  EXPECT_EQ(throttle.Admit("spread 0", now), Clock::duration::zero());
  EXPECT_EQ(throttle.Admit("spread 0", now), Clock::duration::zero());
}

}  // namespace
}  // namespace dataserver
