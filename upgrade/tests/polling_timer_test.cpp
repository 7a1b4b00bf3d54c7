// TThreadTimer: polls only while enabled, swallows callback errors, and its destruction never
// waits for a callback in progress.
#include "upgrade/polling_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/support/eventually.h"

namespace upgrade {
namespace {

using namespace std::chrono_literals;

// Calls counted by the callback, shared with it so it may outlive the test body.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  void Add() {
    std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  bool WaitFor(int at_least) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return count >= at_least; });
  }
  int Count() {
    std::lock_guard lock(mutex);
    return count;
  }
  // Waits `span` for a further call; true when none came. Fails fast on a call it must not see.
  bool QuietFor(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex);
    const int seen = count;
    return !changed.wait_for(lock, span, [&] { return count != seen; });
  }
  // Waits until a poll already past its check when the timer went off has finished: no call for
  // `span`, within ten seconds.
  bool Settles(std::chrono::milliseconds span) {
    return test_support::Eventually([&] { return QuietFor(span); }, 10s);
  }
};

TEST(PollingTimerTest, StartsDisabledWithOneSecondInterval) {
  TThreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
}

TEST(PollingTimerTest, CallsOnlyWhileEnabled) {
  const auto calls = std::make_shared<Calls>();
  TThreadTimer timer;
  timer.SetInterval(10);
  timer.SetOnTimer([calls](TThreadTimer::Sender&) { calls->Add(); });
  EXPECT_TRUE(calls->QuietFor(100ms)) << "a call while the timer was off";
  timer.SetEnabled(true);
  EXPECT_TRUE(calls->WaitFor(2));
  timer.SetEnabled(false);
  ASSERT_TRUE(calls->Settles(50ms)) << "calls went on after the timer was switched off";
  EXPECT_TRUE(calls->QuietFor(100ms)) << "a call after the timer had settled";
}

TEST(PollingTimerTest, ShortIntervalSetAfterConstructionAppliesToTheFirstCall) {
  // The thread's first sleep began with the initial second; enabling must not wait that out.
  const auto calls = std::make_shared<Calls>();
  TThreadTimer timer;
  timer.SetInterval(10);
  timer.SetOnTimer([calls](TThreadTimer::Sender&) { calls->Add(); });
  const auto enabled = std::chrono::steady_clock::now();
  timer.SetEnabled(true);
  ASSERT_TRUE(calls->WaitFor(1));
  EXPECT_LT(std::chrono::steady_clock::now() - enabled, 900ms);
}

TEST(PollingTimerTest, CallbackThatSwitchesItselfOffRunsOnceAndErrorsAreSwallowed) {
  const auto calls = std::make_shared<Calls>();
  TThreadTimer timer;
  timer.SetInterval(10);
  timer.SetOnTimer([calls](TThreadTimer::Sender& sender) {
    sender.SetEnabled(false);
    calls->Add();
    throw std::runtime_error("swallowed");
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(calls->WaitFor(1));
  EXPECT_TRUE(calls->QuietFor(100ms)) << "a second call after the callback switched it off";
  EXPECT_EQ(calls->Count(), 1);
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);
  EXPECT_TRUE(calls->WaitFor(2));
}

TEST(PollingTimerTest, DestructionAbandonsABlockedCallback) {
  const auto calls = std::make_shared<Calls>();
  const auto release = std::make_shared<std::promise<void>>();
  const auto released = std::make_shared<std::shared_future<void>>(release->get_future().share());
  const auto abandoned = std::make_shared<std::promise<bool>>();
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(10);
  timer->SetOnTimer([calls, released, abandoned](TThreadTimer::Sender& sender) {
    calls->Add();
    released->wait();  // as a run the UI thread is about to wait for
    abandoned->set_value(sender.Abandoned());
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(calls->WaitFor(1));

  auto destroyed = std::async(std::launch::async, [&] { timer.reset(); });
  const bool returned_at_once = destroyed.wait_for(5s) == std::future_status::ready;
  release->set_value();
  EXPECT_TRUE(returned_at_once);
  auto seen = abandoned->get_future();
  ASSERT_EQ(seen.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(seen.get());
  EXPECT_TRUE(calls->QuietFor(100ms)) << "a call after the timer was destroyed";
  EXPECT_EQ(calls->Count(), 1);
}

}  // namespace
}  // namespace upgrade
