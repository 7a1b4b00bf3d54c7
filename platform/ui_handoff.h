// The blocking hand-off from a worker thread to the UI thread: the worker waits until its task ran.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

class UiHandoff {
 public:
  virtual ~UiHandoff() = default;

  // Runs `task` on the UI thread and returns when it has run; an error it raises is raised here.
  // Called on the UI thread itself, it runs the task at once.
  virtual void Run(const std::function<void()>& task) = 0;
  virtual bool OnUiThread() const = 0;
  // On the UI thread: runs the tasks handed off so far, waiting at most `wait` for the first one.
  // Lets the UI thread wait for a worker without blocking the worker's hand-offs.
  virtual void RunPending(std::chrono::milliseconds wait) = 0;
};

}  // namespace platform
