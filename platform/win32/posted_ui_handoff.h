// The UI hand-off of a program with a message loop: a worker's task arrives as a posted message,
// so a thread sitting in GetMessage runs it without polling.
#pragma once

#include <windows.h>

#include "platform/ui_handoff.h"

namespace platform::win32 {

// The constructing thread is the UI thread; it must run a message loop (or RunPending) for handed
// off tasks to run. Destroy it on that thread, after every worker that may hand off has ended.
class PostedUiHandoff final : public UiHandoff {
 public:
  PostedUiHandoff();
  ~PostedUiHandoff() override;
  PostedUiHandoff(const PostedUiHandoff&) = delete;
  PostedUiHandoff& operator=(const PostedUiHandoff&) = delete;

  // From another thread: posts the task to the UI thread's message-only window and waits for it.
  // Raises std::runtime_error when it cannot be posted.
  void Run(const std::function<void()>& task) override;
  bool OnUiThread() const override;
  // Runs the tasks posted so far, and no other message, waiting at most `wait` for the first.
  void RunPending(std::chrono::milliseconds wait) override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RunPosted();

  const DWORD ui_thread_;
  HWND window_ = nullptr;
};

}  // namespace platform::win32
