// TThreadTimer: polls only while enabled, swallows callback errors, and its destruction never
// waits for a callback in progress.
#include "upgrade/thread_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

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
};

TEST(ThreadTimerTest, StartsDisabledWithOneSecondInterval) {
  TThreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
}

TEST(ThreadTimerTest, CallsOnlyWhileEnabled) {
  const auto calls = std::make_shared<Calls>();
  TThreadTimer timer;
  timer.SetInterval(10);
  timer.SetOnTimer([calls](TThreadTimer::Sender&) { calls->Add(); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls->Count(), 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(calls->WaitFor(2));
  timer.SetEnabled(false);
  std::this_thread::sleep_for(50ms);  // a poll already past its check may still finish
  const int settled = calls->Count();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls->Count(), settled);
}

TEST(ThreadTimerTest, ShortIntervalSetAfterConstructionAppliesToTheFirstCall) {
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

TEST(ThreadTimerTest, CallbackThatSwitchesItselfOffRunsOnceAndErrorsAreSwallowed) {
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
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls->Count(), 1);
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);
  EXPECT_TRUE(calls->WaitFor(2));
}

TEST(ThreadTimerTest, DestructionAbandonsABlockedCallback) {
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
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls->Count(), 1);
}

}  // namespace
}  // namespace upgrade
