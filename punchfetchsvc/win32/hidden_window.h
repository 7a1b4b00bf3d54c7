// frmMain of the download service: a window that is never shown, whose timer drives the service's
// download cycle on the thread that created it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "attendance/download_core.h"
#include "attendance/terminal/network/packet_link.h"

namespace punchfetchsvc {

// Create, use and destroy on one thread.
class HiddenWindow final : public attendance::TimedView {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  // `interval`: timeAutoDown's interval. `log`: where memoLog's lines go (nowhere when empty).
  // `stop_requested`: the service's stop request, which ends a download early, storing included.
  HiddenWindow(std::chrono::milliseconds interval, LogSink log,
               attendance::network::StopRequested stop_requested);
  ~HiddenWindow() override;
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND handle() const { return window_; }

  // Starts timeAutoDown (enabled from creation) with what its ticks run: the core's tick.
  void Start(std::function<void()> tick);
  // Asks the window, from any thread, to end the message loop of its thread. A cycle that runs
  // then ends first: the request waits in the queue until the cycle's tick has been handled.
  static void RequestStop(HWND window);

  void AppendLog(const std::string& line) override;
  // The line goes to the log sink and, as an error, to the event log under the service's name.
  void AppendErrorLog(const std::string& line) override;
  void SetButtonEnabled(bool) override {}  // the service has no button
  void DelayPumping(int) override {}       // the service's cycle has no waits
  bool StopRequested() override { return stop_requested_ && stop_requested_(); }

 private:
  void StartTimer(std::chrono::milliseconds interval) override;
  void StopTimer() override;
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // timeAutoDown elapsed: the service's download cycle.
  void timeAutoDownTimer();

  HWND window_ = nullptr;
  LogSink log_;
  attendance::network::StopRequested stop_requested_;
  std::function<void()> tick_;
};

}  // namespace punchfetchsvc
