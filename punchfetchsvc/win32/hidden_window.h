// frmMain of the download service: a window that is never shown, whose timer drives the service's
// download cycle on the thread that created it, with the terminal control and the record list.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "attendance/download_view.h"
#include "attendance/terminal/win32/com_terminal.h"
#include "attendance/terminal_fallback.h"

namespace punchfetchsvc {

// Create, use and destroy on one thread inside a COM apartment (the terminal control needs it).
class HiddenWindow final : public attendance::DownloadView {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  // `interval_ms`: timeAutoDown's interval. `log`: where memoLog's lines go (nowhere when empty).
  // `stop_requested`: the service's stop request, which ends a download early, storing included.
  HiddenWindow(UINT interval_ms, LogSink log, attendance::network::StopRequested stop_requested);
  ~HiddenWindow() override;
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND handle() const { return window_; }
  // The SDK's control, or the terminals' network protocol when the control cannot be created.
  attendance::AttendanceTerminal& Terminal() {
    return terminal_fallback_.Choose(CZKEM_, CZKEM_.Available());
  }
  // The SDK's control itself, to report once why it could not be created.
  const attendance::ComTerminal& SdkControl() const { return CZKEM_; }
  attendance::RecordList& Records() { return memoGLog_; }

  // Starts timeAutoDown (enabled from creation) with what its ticks run: the presenter's cycle,
  // or the parallel mode's tick.
  void Start(std::function<void()> tick);
  // Asks the window, from any thread, to end the message loop of its thread. A cycle that runs
  // then ends first: the request waits in the queue until the cycle's tick has been handled.
  static void RequestStop(HWND window);

  void AppendLog(const std::string& line) override;
  // The line goes to the log sink and, as an error, to the event log under the service's name.
  void AppendErrorLog(const std::string& line) override;
  void SetTimerEnabled(bool enabled) override;
  void SetButtonEnabled(bool) override {}  // the service has no button
  void DelayPumping(int) override {}       // the service's cycle has no waits
  bool StopRequested() override { return stop_requested_ && stop_requested_(); }

 private:
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  UINT interval_ms_;
  LogSink log_;
  attendance::network::StopRequested stop_requested_;  // before the fallback, which copies it
  attendance::MemoryRecordList memoGLog_;
  attendance::ComTerminal CZKEM_;
  attendance::SystemClock log_clock_;
  attendance::TerminalFallback terminal_fallback_;
  std::function<void()> tick_;
  bool timer_enabled_ = false;
};

}  // namespace punchfetchsvc
