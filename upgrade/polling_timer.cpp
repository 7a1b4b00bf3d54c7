// TThreadTimer: the thread owns a share of the state, so destroying the timer never waits for it.
#include "upgrade/polling_timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace upgrade {

struct TThreadTimer::State {
  std::atomic<bool> enabled{false};
  std::atomic<int32_t> interval{1000};
  std::atomic<bool> abandoned{false};
  std::mutex mutex;  // guards OnTimer and changes; the sleep waits on it so it can be woken
  std::condition_variable wake;
  Callback OnTimer;
  // Counts switches and interval changes: each one starts the sleep anew with the current
  // interval, so a timer switched on calls back after its interval, not after a longer one that
  // an earlier sleep began with.
  uint64_t changes = 0;

  void Changed() {
    std::lock_guard lock(mutex);
    ++changes;
    wake.notify_all();
  }
};

void TThreadTimer::Sender::SetEnabled(bool enabled) {
  state_->enabled = enabled;
}
bool TThreadTimer::Sender::Enabled() const {
  return state_->enabled;
}
bool TThreadTimer::Sender::Abandoned() const {
  return state_->abandoned;
}

namespace {

void Poll(std::shared_ptr<TThreadTimer::State> state) {
  TThreadTimer::Sender sender(state);
  std::unique_lock lock(state->mutex);
  for (;;) {
    const uint64_t changes = state->changes;
    const bool changed =
        state->wake.wait_for(lock, std::chrono::milliseconds(std::max(state->interval.load(), 1)),
                             [&] { return state->abandoned.load() || state->changes != changes; });
    if (state->abandoned) return;
    if (changed) continue;
    if (!state->enabled || !state->OnTimer) continue;
    TThreadTimer::Callback callback = state->OnTimer;
    lock.unlock();
    try {
      callback(sender);
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace

TThreadTimer::TThreadTimer() : state_(std::make_shared<State>()) {
  std::thread(Poll, state_).detach();
}

TThreadTimer::~TThreadTimer() {
  std::lock_guard lock(state_->mutex);
  state_->enabled = false;
  state_->abandoned = true;
  state_->OnTimer = nullptr;  // what it captured goes with the timer, not with its thread
  state_->wake.notify_all();
}

void TThreadTimer::SetEnabled(bool enabled) {
  state_->enabled = enabled;
  state_->Changed();
}
bool TThreadTimer::Enabled() const {
  return state_->enabled;
}
void TThreadTimer::SetInterval(int32_t milliseconds) {
  state_->interval = milliseconds;
  state_->Changed();
}
int32_t TThreadTimer::Interval() const {
  return state_->interval;
}

void TThreadTimer::SetOnTimer(Callback callback) {
  std::lock_guard lock(state_->mutex);
  state_->OnTimer = std::move(callback);
}

}  // namespace upgrade
