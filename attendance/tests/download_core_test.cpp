// The download core's own rules: timeAutoDown's restart rule for every host's timer, and the
// number of terminals at once checked before anything starts.
#include "attendance/download_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "attendance/tests/recording_host.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

using namespace std::chrono_literals;

// A host's timer as it is told to start and stop.
class TimerRecordingView final : public TimedView {
 public:
  TimerRecordingView(bool enabled, std::chrono::milliseconds interval)
      : TimedView(enabled, interval) {}

  void AppendLog(const std::string&) override {}
  void SetButtonEnabled(bool) override {}
  void DelayPumping(int) override {}

  std::vector<std::string> calls;

 private:
  void StartTimer(std::chrono::milliseconds interval) override {
    calls.push_back("start " + std::to_string(interval.count()));
  }
  void StopTimer() override { calls.push_back("stop"); }
};

struct TimerCase {
  const char* name;
  bool enabled_at_start;
  std::chrono::milliseconds interval;
  std::vector<bool> switches;  // SetTimerEnabled's arguments in order
  std::vector<std::string> calls;
  bool enabled_at_end;
};

class TimedViewRule : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimedViewRule, StartsTheIntervalAnewOnlyWhenEnabledAfterBeingOff) {
  const TimerCase& c = GetParam();
  TimerRecordingView view(c.enabled_at_start, c.interval);
  for (const bool enabled : c.switches) view.SetTimerEnabled(enabled);
  EXPECT_EQ(view.calls, c.calls);
  EXPECT_EQ(view.TimerEnabled(), c.enabled_at_end);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimedViewRule,
    ::testing::Values(
        TimerCase{
            "EnablingAnOffTimerStartsIt", false, kTickInterval, {true}, {"start 51000"}, true},
        TimerCase{"EnablingARunningTimerLeavesItCounting", true, kTickInterval, {true}, {}, true},
        TimerCase{"DisablingStopsIt", true, kTickInterval, {false}, {"stop"}, false},
        TimerCase{"DisablingAnOffTimerDoesNothing", false, kTickInterval, {false}, {}, false},
        TimerCase{"OffAndOnAgainRestartsTheInterval",
                  true,
                  kTickInterval,
                  {false, true, true},
                  {"stop", "start 51000"},
                  true},
        TimerCase{"AShortenedInterval", false, 500ms, {true}, {"start 500"}, true}),
    test_support::CaseName());

// Out of range, the number of terminals at once stops the start before the data module reads its
// settings or says anything; so does live mode with more than one terminal at once.
TEST(DownloadCoreStart, RefusesANumberOfTerminalsOutOfRange) {
  RecordingHost host(std::filesystem::temp_directory_path());
  TimerRecordingView view(true, kTickInterval);
  const struct {
    int parallel;
    bool live;
  } cases[] = {{kMinParallel - 1, false}, {kMaxParallel + 1, false}, {kMinParallel + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.parallel) + (c.live ? " live" : ""));
    int bindings = 0;
    CoreSettings settings{kServiceCycle, c.parallel, [&](DownloadView&, DownloadClock&, bool) {
                            ++bindings;
                            return std::shared_ptr<AttendanceTerminal>();
                          }};
    if (c.live) {
      settings.make_live_terminal = [&](network::StopRequested) {
        ++bindings;
        return std::unique_ptr<network::NetworkTerminal>();
      };
    }
    EXPECT_THROW(DownloadCore::Start(host, view, std::move(settings)), std::invalid_argument);
    EXPECT_EQ(bindings, 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.ends, 0);
  }
}

}  // namespace
}  // namespace attendance::testing
