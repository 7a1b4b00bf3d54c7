// QueuedUiHandoff: workers queue a task and sleep until the UI thread has run it.
#include "platform/queued_ui_handoff.h"

#include <exception>

namespace platform {

// Lives on the waiting worker's stack until the UI thread marks it done.
struct QueuedUiHandoff::Pending {
  const std::function<void()>* task = nullptr;
  std::exception_ptr error;
  bool done = false;
  std::condition_variable finished;
};

QueuedUiHandoff::QueuedUiHandoff() : ui_thread_(std::this_thread::get_id()) {}

bool QueuedUiHandoff::OnUiThread() const {
  return std::this_thread::get_id() == ui_thread_;
}

void QueuedUiHandoff::Run(const std::function<void()>& task) {
  if (OnUiThread()) {
    task();
    return;
  }
  Pending pending;
  pending.task = &task;
  std::unique_lock lock(mutex_);
  queue_.push_back(&pending);
  queued_.notify_all();
  pending.finished.wait(lock, [&] { return pending.done; });
  if (pending.error) std::rethrow_exception(pending.error);
}

void QueuedUiHandoff::RunPending(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  queued_.wait_for(lock, wait, [&] { return !queue_.empty(); });
  while (!queue_.empty()) {
    Pending* pending = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      (*pending->task)();
    } catch (...) {
      pending->error = std::current_exception();
    }
    lock.lock();
    pending->done = true;
    pending->finished.notify_all();
  }
}

}  // namespace platform
