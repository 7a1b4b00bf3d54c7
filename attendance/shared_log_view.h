// The view the parallel mode's presenters share: each log line passed on whole from any thread.
#pragma once

#include <mutex>
#include <string>

#include "attendance/download_view.h"

namespace attendance {

// Lines of different terminals never mix within a line. The timer is the tick's own and runs on
// while terminals download, so a presenter's timer switch is ignored, as are the button and the
// waits (the service has neither).
class SharedLogView final : public DownloadView {
 public:
  // `view` receives the lines, one at a time; it must outlive this object.
  explicit SharedLogView(DownloadView& view) : view_(view) {}

  void AppendLog(const std::string& line) override {
    std::lock_guard lock(mutex_);
    view_.AppendLog(line);
  }
  void AppendErrorLog(const std::string& line) override {
    std::lock_guard lock(mutex_);
    view_.AppendErrorLog(line);
  }
  void SetTimerEnabled(bool) override {}
  void SetButtonEnabled(bool) override {}
  void DelayPumping(int) override {}
  // The program's stop request reaches every worker.
  bool StopRequested() override { return view_.StopRequested(); }

 private:
  DownloadView& view_;
  std::mutex mutex_;
};

}  // namespace attendance
