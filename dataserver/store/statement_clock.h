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

  // When one request must end, and the count of stops it began after: taken as the request
  // arrives, and carried with it when another connection runs it.
  struct Limit {
    std::chrono::steady_clock::time_point deadline;
    unsigned stops = 0;
  };
  // The limit of a request of this clock's session arriving now.
  Limit Start() const;

  // Holds a request's limit while it runs; ends it when it goes.
  class Deadline {
   public:
    Deadline(StatementClock& clock, Limit limit);
    ~Deadline() { clock_.armed_ = false; }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

   private:
    StatementClock& clock_;
  };

  // Throws the error a stopped statement raises (StoreError) when the request held is already
  // past its time or the server is stopping: a request that waited its turn starts no work.
  void Check();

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
  // The stops counted when this clock's session began, or, on a connection that runs other
  // sessions' requests, when the last request it held began.
  unsigned stops_seen_;
};

// Stops every running statement and lock wait of the sessions opened so far, and all their later
// ones: the server is ending. Safe from any thread.
void StopAllStatements();

}  // namespace dataserver
