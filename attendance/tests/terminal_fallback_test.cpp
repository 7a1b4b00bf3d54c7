// The Windows programs' choice of terminal binding: the SDK's control when available, else the
// network protocol, said once in the log with the terminal failures after it.
#include "attendance/terminal_fallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/simulated_terminal.h"

namespace attendance::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TerminalFallback, KeepsTheSdkWhenItIsAvailable) {
  RecordingView view;
  FixedClock clock;
  TerminalFallback fallback(view, clock);
  sim::SimulatedTerminal sdk({});
  EXPECT_EQ(&fallback.Choose(sdk, true), &sdk);
  EXPECT_EQ(&fallback.Choose(sdk, true), &sdk);
  EXPECT_THAT(view.log, IsEmpty());
}

TEST(TerminalFallback, UsesTheNetworkProtocolAndSaysSoOnce) {
  RecordingView view;
  FixedClock clock;
  TerminalFallback fallback(view, clock);
  sim::SimulatedTerminal sdk({});
  AttendanceTerminal& chosen = fallback.Choose(sdk, false);
  EXPECT_NE(&chosen, &sdk);
  EXPECT_EQ(&fallback.Choose(sdk, false), &chosen);
  // A serial terminal cannot be reached that way: a failed link, with its reason logged.
  EXPECT_FALSE(chosen.Open({LinkKind::kSerial, 5, "", 1}));
  EXPECT_THAT(view.log,
              ElementsAre("2012-6-5 8:00:07 考勤机SDK控件无法创建,TCP/IP考勤机改用网络协议连接",
                          "2012-6-5 8:00:07 RS232/RS485 terminal 5 on port 1: not available, "
                          "only TCP/IP terminals are reached here"));
  EXPECT_THAT(sdk.Calls(), IsEmpty());
}

}  // namespace
}  // namespace attendance::testing
