// The service's hidden window on a console: log lines to standard output, and the timer whose
// restart sets when the next cycle runs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "attendance/download_core.h"

namespace punchfetchsvc {

class ConsoleView : public attendance::TimedView {
 public:
  // `stop_requested`: the program's stop request (SIGTERM, SIGINT), asked between records.
  explicit ConsoleView(std::function<bool()> stop_requested = {})
      : TimedView(true), stop_requested_(std::move(stop_requested)) {}

  void AppendLog(const std::string& line) override;
  void SetButtonEnabled(bool) override {}  // the service has no button
  void DelayPumping(int milliseconds) override;
  bool StopRequested() override { return stop_requested_ && stop_requested_(); }

  // When the timer was last enabled again after being disabled; empty when it stayed on.
  std::optional<std::chrono::steady_clock::time_point> TakeRestart();

 private:
  void StartTimer(std::chrono::milliseconds) override {
    restart_ = std::chrono::steady_clock::now();
  }
  void StopTimer() override {}

  std::function<bool()> stop_requested_;
  std::optional<std::chrono::steady_clock::time_point> restart_;
};

}  // namespace punchfetchsvc
