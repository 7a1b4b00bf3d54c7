// The download core's start, tick and stop, and timeAutoDown's rule.
#include "attendance/download_core.h"

#include <stdexcept>
#include <utility>

namespace attendance {

void TimedView::SetTimerEnabled(bool enabled) {
  if (enabled == timer_enabled_) return;  // an enabled timer keeps counting its interval
  timer_enabled_ = enabled;
  if (enabled) {
    StartTimer(interval_);
  } else {
    StopTimer();
  }
}

DownloadCore::DownloadCore(DownloadView& view, CoreSettings settings)
    : settings_(std::move(settings)),
      shared_view_(view),
      // Live sessions and parallel workers log from their threads.
      cycle_view_(settings_.parallel > kMinParallel || settings_.make_live_terminal
                      ? static_cast<DownloadView&>(shared_view_)
                      : view) {
  if (settings_.parallel < kMinParallel || settings_.parallel > kMaxParallel)
    throw std::invalid_argument("the number of terminals downloaded at once is out of range");
  if (settings_.make_live_terminal && settings_.parallel > kMinParallel)
    throw std::invalid_argument("live mode downloads one terminal at a time");
}

std::unique_ptr<DownloadCore> DownloadCore::Start(DataModuleHost& host, DownloadView& view,
                                                  CoreSettings settings) {
  std::unique_ptr<DownloadCore> core(new DownloadCore(view, std::move(settings)));
  DownloadCore& c = *core;
  c.program_ = DownloadProgram::Start(
      host, c.user_values_, c.settings_.policy,
      [&c](DownloadClock& clock) {
        c.terminal_ = c.settings_.make_terminal(c.cycle_view_, clock, true);
        return CycleParts{*c.terminal_, c.cycle_view_};
      },
      c.settings_.clock);
  if (!c.program_) return nullptr;
  if (c.settings_.parallel > kMinParallel) {
    c.workers_ = std::make_unique<ParallelCycle>(
        c.program_->Presenter(), host, c.user_values_, c.shared_view_, c.program_->Clock(),
        c.settings_.policy, c.settings_.parallel,
        [&c] { return c.settings_.make_terminal(c.shared_view_, c.program_->Clock(), false); });
  }
  if (c.settings_.make_live_terminal) {
    c.live_ = std::make_unique<LiveSessions>(
        c.program_->Presenter(), host, c.user_values_, c.shared_view_, c.program_->Clock(),
        c.settings_.policy, c.settings_.make_live_terminal, c.settings_.live_options);
    c.live_->Follow();
  }
  return core;
}

DownloadCore::~DownloadCore() {
  Stop();
}

void DownloadCore::Tick() {
  if (live_) {
    live_->RunTick();
  } else if (workers_) {
    workers_->RunTick();
  } else {
    program_->Presenter().RunCycle();
  }
}

void DownloadCore::WaitIdle() {
  if (workers_) workers_->WaitIdle();
  if (live_) live_->WaitIdle();
}

void DownloadCore::Stop() {
  if (workers_) workers_->Stop();
  if (live_) live_->Stop();
}

}  // namespace attendance
