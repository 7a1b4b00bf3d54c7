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

}  // namespace
}  // namespace dataserver
