// The download core every download host runs: the program's start, its clock and 51-second tick,
// and, when several terminals are downloaded at once, the parallel cycle, or in live mode the
// terminals' sessions.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "attendance/data_module_host.h"
#include "attendance/download_policy.h"
#include "attendance/download_presenter.h"
#include "attendance/download_program.h"
#include "attendance/download_view.h"
#include "attendance/live_sessions.h"
#include "attendance/parallel_cycle.h"
#include "attendance/record_store.h"
#include "attendance/shared_log_view.h"
#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/network/network_terminal.h"

namespace attendance {

// timeAutoDown's interval: a tick comes this long after the timer was last enabled.
inline constexpr std::chrono::milliseconds kTickInterval{51000};

// A view whose timer keeps timeAutoDown's rule: enabling a disabled timer starts its interval anew
// from now; enabling an enabled one leaves it counting. The host says how its timer starts and
// stops.
class TimedView : public DownloadView {
 public:
  void SetTimerEnabled(bool enabled) final;
  bool TimerEnabled() const { return timer_enabled_; }
  std::chrono::milliseconds Interval() const { return interval_; }

 protected:
  // `enabled`: the timer runs from the start (and was started by the host).
  explicit TimedView(bool enabled, std::chrono::milliseconds interval = kTickInterval)
      : timer_enabled_(enabled), interval_(interval) {}
  // Starts the interval from now.
  virtual void StartTimer(std::chrono::milliseconds interval) = 0;
  virtual void StopTimer() = 0;

 private:
  bool timer_enabled_;
  std::chrono::milliseconds interval_;
};

// What a host chooses: its cycle, how many terminals at once, and its terminal binding.
struct CoreSettings {
  // Makes a terminal binding that logs through `view` with `clock`. Called once on the starting
  // thread for the program's own binding (`first`: it says once what it must, e.g. that the SDK
  // is missing), and in parallel mode once on each worker's thread, where it is used and released.
  using MakeTerminal = std::function<std::shared_ptr<AttendanceTerminal>(
      DownloadView& view, DownloadClock& clock, bool first)>;

  CyclePolicy policy;
  int parallel = kMinParallel;
  MakeTerminal make_terminal;
  // The clock the cycle stamps and logs with: the machine's when none (tests fix one).
  DownloadClock* clock = nullptr;  // Live mode when set (with `parallel` 1): a session for every
                                   // "TCP/IP" terminal, made with this
  // network binding, which must give up its waits when `ends` answers true.
  using MakeLiveTerminal =
      std::function<std::unique_ptr<network::NetworkTerminal>(network::StopRequested ends)>;
  MakeLiveTerminal make_live_terminal = nullptr;
  LiveOptions live_options = {};
};

class DownloadCore {
 public:
  // The data module and its start-up check first: when the check fails (the user was told and
  // the host asked to end the program) nothing more is made and the result is empty. Otherwise
  // the terminal binding, the presenter logging to `view` and, when `settings.parallel` > 1, the
  // workers, or in live mode the sessions. `host` and `view` must outlive the core. Throws
  // std::invalid_argument for a number of terminals out of range, or above 1 in live mode.
  static std::unique_ptr<DownloadCore> Start(DataModuleHost& host, DownloadView& view,
                                             CoreSettings settings);
  // Stop().
  ~DownloadCore();
  DownloadCore(const DownloadCore&) = delete;
  DownloadCore& operator=(const DownloadCore&) = delete;

  // One tick of timeAutoDown: the one-terminal cycle, or in parallel mode a tick that hands every
  // due terminal to the workers and returns at once; in live mode the sessions' tick.
  void Tick();
  // Blocks until the parallel or live mode's downloads of every tick are done (at once otherwise).
  void WaitIdle();
  // Drops the parallel mode's queued terminals and waits for those under way, or ends the live
  // sessions; no tick after it.
  void Stop();

  // The cycle the button and the timer run (the tray program's timer and button).
  DownloadPresenter& Presenter() { return program_->Presenter(); }
  DownloadClock& Clock() { return program_->Clock(); }

 private:
  DownloadCore(DownloadView& view, CoreSettings settings);

  CoreSettings settings_;
  SysUserValues user_values_ = StartUserValues();
  // In parallel and live mode every presenter logs through it, and the timer is the tick's alone.
  SharedLogView shared_view_;
  DownloadView& cycle_view_;
  std::shared_ptr<AttendanceTerminal> terminal_;
  std::unique_ptr<DownloadProgram> program_;
  std::unique_ptr<ParallelCycle> workers_;
  std::unique_ptr<LiveSessions> live_;
};

}  // namespace attendance
