// One client's session on the SQLite store: SQL text, procedure descriptions and calls.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dataserver/store/commit_group.h"
#include "dataserver/store/request_runner.h"
#include "dataserver/store/statement_clock.h"
#include "dataserver/store/store.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// Every method throws StoreError with a protocol error code and a message for the client. What a
// client sends runs under the access policy and within `statement_limit` per request. Reads run
// on the session's own connection; procedure calls and statements that change data run on the
// store's commit group, and return once they are committed.
class SqliteSession : public StoreSession {
 public:
  // Opens an existing database file, with a commit group of its own.
  explicit SqliteSession(const std::string& path,
                         std::chrono::milliseconds statement_limit = kDefaultStatementLimit);
  // Opens an existing database file; writes go through `group`, shared with other sessions.
  SqliteSession(const std::string& path, std::shared_ptr<CommitGroup> group,
                std::chrono::milliseconds statement_limit);

  // Runs one statement (T-SQL subset) with :name/@name parameters bound by name. An EXEC
  // statement runs the procedure; its result set is the row of its output values.
  ResultSet Query(std::string_view sql, const std::vector<Param>& params) override;
  // Runs one statement without result set; returns the rows changed.
  int64_t Execute(std::string_view sql, const std::vector<Param>& params) override;

  std::vector<ParamInfo> DescribeProcedure(std::string_view name) override;
  // Runs the procedure as one unit of the commit group; returns the in/out and out parameters,
  // in catalog order, named with their '@', typed as declared.
  std::vector<Param> CallProcedure(std::string_view name,
                                   const std::vector<Param>& params) override;
  // The window's writes go to the commit group together, each a unit of its own, so they share
  // a commit with each other and with other sessions' writes; a read or description waits for
  // the writes before it, and so sees them.
  std::vector<Message> ServeWindow(std::span<const Message> requests) override;

  // The server's own access, outside the client's policy and limit (checks, definitions): the
  // connection that writes, so use it only while no request runs.
  Db& db() { return group_->db(); }

 private:
  RequestRunner::Outcome RunOne(std::string_view sql, const std::vector<Param>& params,
                                bool want_rows);
  // Translates one SQL request: a statement that only reads comes back to run on the reader;
  // otherwise the work for the commit group, which leaves the outcome in `out`. Runs while a
  // Request of the reader is held.
  std::variant<SqlStatement, CommitGroup::Work> Plan(std::string_view sql,
                                                     const std::vector<Param>& params,
                                                     bool want_rows, RequestRunner::Outcome& out);
  // The window's request `request` as a job of the commit group, its answer to be made from
  // `out` (SQL) or `outputs` (calls); empty when it does not write.
  std::optional<CommitGroup::Job> WindowJob(const Message& request, RequestRunner::Outcome& out,
                                            std::vector<Param>& outputs);
  std::vector<Param> Call(std::string_view name, const std::vector<Param>& params,
                          StatementClock::Limit limit);

  std::shared_ptr<CommitGroup> group_;
  RequestRunner reader_;
};

// The embedded default: a SQLite database file, a connection of its own per session for reads,
// and one commit group for the writes of every session open at once. The group goes with the last
// session: a connection left open would keep SQLite from closing the files of the sessions that
// ended (it holds them while the process has a lock on the database).
class SqliteStore : public Store {
 public:
  // Opens the database at once, so a missing, unusable or read-only file fails here. Each session
  // runs a client's request within `statement_limit`.
  explicit SqliteStore(std::string path,
                       std::chrono::milliseconds statement_limit = kDefaultStatementLimit);
  std::unique_ptr<StoreSession> OpenSession() const override;
  std::string Describe() const override { return path_; }
  CommitCounts Counts() const override { return {tally_->requests, tally_->commits}; }

 private:
  std::string path_;
  std::chrono::milliseconds statement_limit_;
  std::shared_ptr<CommitGroup::Tally> tally_ = std::make_shared<CommitGroup::Tally>();
  mutable std::mutex group_mutex_;
  mutable std::weak_ptr<CommitGroup> group_;
};

}  // namespace dataserver
