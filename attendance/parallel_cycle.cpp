// The parallel mode's tick, its pool of workers and the line that sums a tick up.
#include "attendance/parallel_cycle.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/data_module.h"

namespace attendance {
namespace {

// Seconds with one decimal, as "2.4".
std::string SecondsText(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

// Only stores the references and checks the arguments. No thread starts here: RunTick starts
// workers when there is work for them.
ParallelCycle::ParallelCycle(DownloadPresenter& selector, DataModuleHost& host,
                             const SysUserValues& user, DownloadView& view, DownloadClock& clock,
                             CyclePolicy policy, int workers, MakeTerminal make_terminal)
    : selector_(selector),
      host_(host),
      user_(user),
      view_(view),
      clock_(clock),
      policy_(policy),
      workers_(static_cast<std::size_t>(workers)),
      make_terminal_(std::move(make_terminal)) {
  if (workers < kMinParallel || workers > kMaxParallel)
    throw std::invalid_argument("the number of terminals downloaded at once is out of range");
  if (policy.recalculates || policy.waits)
    throw std::invalid_argument("the parallel mode runs the service's cycle");
}

ParallelCycle::~ParallelCycle() {
  Stop();
}

// The select runs before the mutex is taken, so a slow database does not hold up workers that are
// reporting a finished download. If it throws, the queue and taken_ are still unchanged.
void ParallelCycle::RunTick() {
  auto tick = std::make_shared<Tick>();
  tick->start = std::chrono::steady_clock::now();
  const std::vector<DownloadPresenter::DueDevice> devices = selector_.SelectDueDevices();
  std::lock_guard lock(mutex_);
  // Stop may have run while the select was under way; queueing now would start threads that nobody
  // joins.
  if (stopping_) return;
  for (const auto& device : devices) {
    // A device selected twice in one tick is also queued only once, since the first insert claims
    // its MAC001.
    if (!taken_.insert(device.mac001).second) continue;  // still queued or downloading
    queue_.push_back({device, tick});
    // Counted under the same lock as the push, so no worker can bring the count to zero before the
    // whole tick is queued.
    ++tick->remaining;
  }
  if (tick->remaining == 0) return;
  // Workers are started as the work asks for them, and stay for the next ticks.
  while (threads_.size() < workers_ && threads_.size() < busy_ + queue_.size())
    threads_.emplace_back([this] { Work(); });
  work_ready_.notify_all();
}

void ParallelCycle::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void ParallelCycle::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Devices being downloaded keep their entry; Finish removes it.
    for (const Job& job : queue_) taken_.erase(job.device.mac001);
    queue_.clear();
  }
  work_ready_.notify_all();
  idle_.notify_all();
  // Joined without the mutex, because a worker needs it to finish its job and to see stopping_.
  // Clearing the list afterwards makes a second Stop, such as the destructor's, find nothing to
  // join.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ParallelCycle::Work() {
  // Everything of the worker is its own and lives on its thread.
  TdllDM dm(host_);
  RecordStore store(dm, user_);
  const std::shared_ptr<AttendanceTerminal> terminal = make_terminal_();
  DownloadPresenter presenter(dm, store, *terminal, view_, clock_, host_.ProgramFolder(), policy_);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    const DeviceDownload& download = presenter.DownloadDevice(job.device);
    lock.lock();
    const std::string summary = Finish(job, download);
    if (!summary.empty()) {
      lock.unlock();
      view_.AppendLog(summary);
      lock.lock();
    }
    // Idle only once the tick's summary is out.
    if (--busy_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

std::string ParallelCycle::Finish(const Job& job, const DeviceDownload& download) {
  taken_.erase(job.device.mac001);
  Tick& tick = *job.tick;
  ++(download.done ? tick.done : tick.failed);
  tick.stored += download.CorrectCount;
  if (--tick.remaining > 0) return {};
  return clock_.Text(clock_.Now()) + std::string(texts::kLogTickDone) + std::to_string(tick.done) +
         std::string(texts::kLogTickFailed) + std::to_string(tick.failed) +
         std::string(texts::kLogTickStored) + std::to_string(tick.stored) +
         std::string(texts::kLogTickSeconds) +
         SecondsText(std::chrono::steady_clock::now() - tick.start) +
         std::string(texts::kLogTickEnd);
}

}  // namespace attendance
