// Group commit: a leader takes every waiting request into one transaction, a savepoint each.
#include "dataserver/store/commit_group.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/transaction.h"

namespace dataserver {

struct CommitGroup::Unit {
  const Work* work;
  StatementClock::Limit limit;
  std::exception_ptr error;
  bool done = false;
};

CommitGroup::CommitGroup(const std::string& path, std::chrono::milliseconds statement_limit,
                         std::shared_ptr<Tally> tally)
    : writer_(path, statement_limit), statement_limit_(statement_limit), tally_(std::move(tally)) {
  CreateCatalog(writer_.db());
}

void CommitGroup::Run(const Work& work, StatementClock::Limit limit) {
  std::vector<Job> jobs{{work, limit, nullptr}};
  RunAll(jobs);
  if (jobs[0].error) std::rethrow_exception(jobs[0].error);
}

void CommitGroup::RunAll(std::vector<Job>& jobs) {
  if (jobs.empty()) return;
  std::vector<Unit> units;
  units.reserve(jobs.size());
  for (const Job& job : jobs) units.push_back({&job.work, job.limit, nullptr});
  Unit& first = units.front();
  Unit& last = units.back();
  std::unique_lock lock(mutex_);
  // Together, so every batch takes all of them or none.
  for (Unit& unit : units) queue_.push_back(&unit);
  turn_.wait(lock, [&] { return last.done || queue_.front() == &first; });
  if (!last.done) {
    // This caller leads: every unit waiting now goes into the next transaction, and those that
    // arrive while it commits wait for the one after.
    const std::vector<Unit*> batch(queue_.begin(), queue_.end());
    lock.unlock();
    RunBatch(batch);
    lock.lock();
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
    for (Unit* u : batch) u->done = true;
    turn_.notify_all();
  }
  for (size_t i = 0; i < jobs.size(); ++i) jobs[i].error = units[i].error;
}

void CommitGroup::RunBatch(const std::vector<Unit*>& batch) {
  tally_->requests += batch.size();
  for (std::vector<Unit*> pending = batch; !pending.empty();) pending = RunTransaction(pending);
}

std::vector<CommitGroup::Unit*> CommitGroup::RunTransaction(const std::vector<Unit*>& units) {
  Db& db = writer_.db();
  std::vector<Unit*> ran;  // without error so far
  try {
    Transaction transaction = [&] {
      // BEGIN waits for the lock (another process may hold it) as long as the latest of the units
      // may wait: by then each of them is past its time.
      const auto latest = std::max_element(units.begin(), units.end(), [](Unit* a, Unit* b) {
        return a->limit.deadline < b->limit.deadline;
      });
      RequestRunner::Request request(writer_, (*latest)->limit);
      return Transaction::Immediate(db);
    }();
    // Holding the write lock from here: the catalog stays as read until the COMMIT.
    writer_.BeginKeepingProcedures();
    struct EndKeeping {
      RequestRunner& writer;
      ~EndKeeping() { writer.EndKeepingProcedures(); }
    } end_keeping{writer_};
    for (size_t i = 0; i < units.size(); ++i) {
      Unit* unit = units[i];
      unit->error = nullptr;
      try {
        Transaction savepoint = Transaction::Savepoint(db, "request");
        {
          RequestRunner::Request request(writer_, unit->limit);
          (*unit->work)(writer_);
        }
        savepoint.Commit();
        ran.push_back(unit);
      } catch (...) {
        unit->error = std::current_exception();
        if (sqlite3_get_autocommit(db.get())) {
          // The failure ended the transaction: the units before it were undone with it and run
          // again, each with a limit of its own from now, as its own transaction would have
          // committed before this one began; the rest have not run yet.
          const auto fresh = std::chrono::steady_clock::now() + statement_limit_;
          for (Unit* again : ran) again->limit.deadline = std::max(again->limit.deadline, fresh);
          ran.insert(ran.end(), units.begin() + static_cast<std::ptrdiff_t>(i + 1), units.end());
          return ran;
        }
      }
    }
    transaction.Commit();
    ++tally_->commits;
  } catch (...) {
    // BEGIN failed, or COMMIT did and kept nothing: each unit without an error of its own fails
    // with it.
    for (Unit* unit : units) {
      if (!unit->error) unit->error = std::current_exception();
    }
  }
  return {};
}

}  // namespace dataserver
