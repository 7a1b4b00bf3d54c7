// Bounds on how long a statement runs or waits for the write lock, and the stop of every
// statement when the server ends.
#pragma once

#include <sqlite3.h>

#include <chrono>

namespace dataserver {

// The default time limit of one client request: well above the slowest statement the download
// programs send (milliseconds on a database of years of punches).
inline constexpr std::chrono::seconds kDefaultStatementLimit{30};

// Installs a progress handler and a busy handler on `db` for the object's lifetime. Outside a
// Deadline statements run unbounded (the server's own set-up); inside one, a statement past its
// time is stopped with SQLITE_INTERRUPT, and a writer waiting for the lock gives up at it.
class StatementClock {
 public:
  StatementClock(sqlite3* db, std::chrono::milliseconds limit);
  ~StatementClock();
  StatementClock(const StatementClock&) = delete;
  StatementClock& operator=(const StatementClock&) = delete;

  // Starts the limit for one request; ends it when it goes.
  class Deadline {
   public:
    explicit Deadline(StatementClock& clock);
    ~Deadline() { clock_.armed_ = false; }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

   private:
    StatementClock& clock_;
  };

 private:
  static int OnProgress(void* self);
  static int OnBusy(void* self, int attempts);
  // True, with the reason noted for the error, when the statement must stop now.
  bool MustStop();

  sqlite3* db_;
  std::chrono::milliseconds limit_;
  bool armed_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point busy_since_;
  unsigned stops_at_start_;
};

// Stops every running statement and lock wait of the sessions opened so far, and all their later
// ones: the server is ending. Safe from any thread.
void StopAllStatements();

}  // namespace dataserver
