// A UI hand-off through a queue that the UI thread pumps: for programs without a message loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ui_handoff.h"

namespace platform {

class QueuedUiHandoff final : public UiHandoff {
 public:
  // The constructing thread is the UI thread.
  QueuedUiHandoff();

  void Run(const std::function<void()>& task) override;
  bool OnUiThread() const override;
  void RunPending(std::chrono::milliseconds wait) override;

 private:
  struct Pending;

  const std::thread::id ui_thread_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Pending*> queue_;
};

}  // namespace platform
