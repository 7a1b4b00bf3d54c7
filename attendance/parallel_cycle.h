// The parallel mode of the download services: every tick hands each due terminal to one of a
// bounded pool of workers, each with its own terminal link and data-access connection, each running
// the service's sequence for its terminal with the same texts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "attendance/data_module_host.h"
#include "attendance/download_policy.h"
#include "attendance/download_presenter.h"
#include "attendance/download_view.h"
#include "attendance/record_store.h"
#include "attendance/terminal/attendance_terminal.h"

namespace attendance {

// The fewest and most terminals downloaded at once; 1 is the one-terminal-per-tick cycle.
inline constexpr int kMinParallel = 1;
inline constexpr int kMaxParallel = 256;

class ParallelCycle {
 public:
  // Makes a worker's terminal binding on the worker's own thread, where it is used and released
  // (a COM control lives in that thread's apartment, which the result may hold as well).
  using MakeTerminal = std::function<std::shared_ptr<AttendanceTerminal>()>;

  // `selector` runs the tick's select on the caller's thread; each worker opens its own link with
  // the settings of `host`'s program folder and stores with `user`'s values. Every presenter logs
  // through `view`, which must pass lines on whole from any thread (SharedLogView). `policy` must
  // not recalculate: that belongs to a cycle, not to one terminal. All references must outlive
  // this object.
  ParallelCycle(DownloadPresenter& selector, DataModuleHost& host, const SysUserValues& user,
                DownloadView& view, DownloadClock& clock, CyclePolicy policy, int workers,
                MakeTerminal make_terminal);
  // Stop().
  ~ParallelCycle();
  ParallelCycle(const ParallelCycle&) = delete;
  ParallelCycle& operator=(const ParallelCycle&) = delete;

  // One tick: selects every due device and queues those not already queued or downloading;
  // returns at once. Once the last of them is done, one line sums the tick up.
  void RunTick();
  // Blocks until nothing is queued or downloading, and every finished tick's summary is logged.
  void WaitIdle();
  // Drops what is queued and waits for the downloads under way (the program's stop request, seen
  // by the terminal bindings and through the view, ends theirs early); no tick may run after it.
  void Stop();

 private:
  struct Tick {
    std::chrono::steady_clock::time_point start;
    int remaining = 0;
    int done = 0;
    int failed = 0;
    std::int64_t stored = 0;
  };
  struct Job {
    DownloadPresenter::DueDevice device;
    std::shared_ptr<Tick> tick;
  };

  void Work();
  // Counts a job's outcome; the tick's summary line when it was the tick's last. Under mutex_.
  std::string Finish(const Job& job, const DeviceDownload& download);

  DownloadPresenter& selector_;
  DataModuleHost& host_;
  const SysUserValues& user_;
  DownloadView& view_;
  DownloadClock& clock_;
  CyclePolicy policy_;
  std::size_t workers_;
  MakeTerminal make_terminal_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::set<std::int32_t> taken_;  // MAC001 of every queued or downloading device
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace attendance
