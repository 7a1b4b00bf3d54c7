// The progress and busy handlers behind the statement time limit and the server's stop.
#include "dataserver/store/statement_clock.h"

#include <atomic>
#include <thread>

#include "dataserver/store/sqlite_db.h"

namespace dataserver {
namespace {

// Virtual machine steps between two looks at the clock: a few microseconds of work.
constexpr int kProgressSteps = 1000;
// How long a writer outside any request (the server's own set-up) waits for the lock.
constexpr std::chrono::seconds kSetupBusyWait{5};
constexpr std::chrono::milliseconds kBusyPause{10};

// Raised by each stop; a clock stops its statements once it differs from the value it began
// with, so sessions opened after a stop (a server started anew in the same process) run.
std::atomic<unsigned> g_stops{0};

}  // namespace

void StopAllStatements() {
  ++g_stops;
}

StatementClock::StatementClock(sqlite3* db, std::chrono::milliseconds limit)
    : db_(db), limit_(limit), stops_seen_(g_stops) {
  sqlite3_progress_handler(db_, kProgressSteps, &StatementClock::OnProgress, this);
  sqlite3_busy_handler(db_, &StatementClock::OnBusy, this);
}

StatementClock::~StatementClock() {
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  sqlite3_busy_handler(db_, nullptr, nullptr);
}

StatementClock::Limit StatementClock::Start() const {
  return {std::chrono::steady_clock::now() + limit_, stops_seen_};
}

StatementClock::Deadline::Deadline(StatementClock& clock, Limit limit) : clock_(clock) {
  clock_.deadline_ = limit.deadline;
  clock_.stops_seen_ = limit.stops;
  clock_.armed_ = true;
}

void StatementClock::Check() {
  if (MustStop()) ThrowSqlError(db_);
}

bool StatementClock::MustStop() {
  if (g_stops != stops_seen_) {
    NoteRefusal("the server is stopping");
    return true;
  }
  if (armed_ && std::chrono::steady_clock::now() >= deadline_) {
    NoteRefusal("the request ran longer than its limit of " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit_).count()) +
                " s and was stopped");
    return true;
  }
  return false;
}

int StatementClock::OnProgress(void* self) {
  return static_cast<StatementClock*>(self)->MustStop() ? 1 : 0;
}

// Waits for the lock in short pauses, so a stop or the request's limit ends the wait at once;
// a writer inside a request waits its turn for as long as the request may run.
int StatementClock::OnBusy(void* self, int attempts) {
  auto* clock = static_cast<StatementClock*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) clock->busy_since_ = now;
  if (clock->MustStop()) return 0;
  if (!clock->armed_ && now - clock->busy_since_ >= kSetupBusyWait) return 0;
  std::this_thread::sleep_for(kBusyPause);
  return 1;
}

}  // namespace dataserver
