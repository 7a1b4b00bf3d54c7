// The SQLite store's one writer: the writing requests of every session run on one connection, and
// those that arrive while a commit is syncing are committed together by the next one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dataserver/store/request_runner.h"
#include "dataserver/store/statement_clock.h"
#include "dataserver/store/store.h"

namespace dataserver {

// Each request still runs as a unit of its own: inside a savepoint of the shared transaction, so
// its error undoes only its own changes, as its own transaction would. Run returns only after the
// COMMIT holding the request has returned, so no answer goes out before its data is on disk; a
// COMMIT that fails fails every request in it. Safe from any thread; a thread's requests run in
// the order it makes them.
class CommitGroup {
 public:
  // What the groups of one store have committed, kept across the groups it opens and closes.
  struct Tally {
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> commits{0};
  };

  // Opens the database file and creates the procedure catalog when missing; counts into `tally`.
  // `statement_limit` is the limit the requests' own sessions have.
  CommitGroup(const std::string& path, std::chrono::milliseconds statement_limit,
              std::shared_ptr<Tally> tally = std::make_shared<Tally>());
  CommitGroup(const CommitGroup&) = delete;
  CommitGroup& operator=(const CommitGroup&) = delete;

  // One request's work on the group's connection; it runs within the request's limit and the
  // client's access policy, and may run more than once (below).
  using Work = std::function<void(RequestRunner&)>;

  // Runs `work` as one unit and waits for the commit that holds it. Throws what the work threw
  // (its changes undone) or what the COMMIT threw. When another unit's failure takes the whole
  // transaction with it (an interrupted write, a full disk), the units that ran before it run
  // again in the next transaction, within a limit counted anew: their callers had no answer yet.
  void Run(const Work& work, StatementClock::Limit limit);

  // One of several units handed over at once.
  struct Job {
    Work work;
    StatementClock::Limit limit;
    std::exception_ptr error;  // what the unit threw, or what its COMMIT threw
  };
  // Runs the jobs as units of their own, in their order and next to one another, and waits for
  // the commits that hold them (one, unless other units' failures part them): a client's window
  // of calls is committed together with what the other clients send meanwhile. Throws nothing
  // of the jobs' own: each job's error is left in it.
  void RunAll(std::vector<Job>& jobs);

  // The group's connection, for the server's own work (checks, definitions) while no request
  // runs; the procedures the writer kept are read again after it.
  Db& db() {
    writer_.ForgetProcedures();
    return writer_.db();
  }
  CommitCounts Counts() const { return {tally_->requests, tally_->commits}; }

 private:
  struct Unit;
  // Runs the units until each has committed or failed.
  void RunBatch(const std::vector<Unit*>& batch);
  // Runs the units in one transaction; returns those to run again in another.
  std::vector<Unit*> RunTransaction(const std::vector<Unit*>& units);

  RequestRunner writer_;
  const std::chrono::milliseconds statement_limit_;
  std::mutex mutex_;
  std::condition_variable turn_;
  // Waiting units in arrival order; the first leads the next transaction.
  std::deque<Unit*> queue_;
  std::shared_ptr<Tally> tally_;
};

}  // namespace dataserver
