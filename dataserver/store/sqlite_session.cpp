// A session's requests: reads on its own connection, writes through the store's commit group.
#include "dataserver/store/sqlite_session.h"

#include "dataserver/store/exec_call.h"
#include "dataserver/store/store_error.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {

// Serves a client's SQL text and procedure calls, keeping reads apart from writes. Query and
// Execute both go through RunOne, which translates the text and then runs it on the session's own
// reader or hands it to the commit group. An EXEC statement and CallProcedure meet in Call, which
// uses the group. The request's limit is taken on the reader at the start and travels with the
// work to the writer. SqliteStore gives sessions that are open together the same group.
SqliteSession::SqliteSession(const std::string& path, std::chrono::milliseconds statement_limit)
    : SqliteSession(path, std::make_shared<CommitGroup>(path, statement_limit), statement_limit) {}

SqliteSession::SqliteSession(const std::string& path, std::shared_ptr<CommitGroup> group,
                             std::chrono::milliseconds statement_limit)
    : group_(std::move(group)), reader_(path, statement_limit) {}

RequestRunner::Outcome SqliteSession::RunOne(std::string_view sql, const std::vector<Param>& params,
                                             bool want_rows) {
  // Opened before translation, so waiting for the writer counts against the same limit as the rest
  // of the request.
  RequestRunner::Request request(reader_);
  const auto statements = TranslateScript(sql);
  if (statements.size() != 1) {
    throw StoreError(kErrorUnsupportedSql,
                     statements.empty() ? "empty SQL text" : "one statement per request");
  }
  if (const auto* s = std::get_if<SqlStatement>(&statements[0])) {
    if (reader_.IsReadOnly(*s)) return reader_.RunStatement(*s, params, want_rows);
    RequestRunner::Outcome out;
    // The lambda borrows locals by reference, which holds because Run returns only once the work
    // is committed; if it throws, out is dropped.
    group_->Run([&](RequestRunner& writer) { out = writer.RunStatement(*s, params, want_rows); },
                request.limit());
    return out;
  }
  const auto& exec = std::get<ExecStatement>(statements[0]);
  // The declared parameters are needed first, to match the EXEC's arguments to the procedure's.
  const auto declared = reader_.Describe(exec.procedure);
  RequestRunner::Outcome out;
  out.rows =
      OutputsAsRow(Call(exec.procedure, ExecArguments(exec, declared, params), request.limit()));
  return out;
}

ResultSet SqliteSession::Query(std::string_view sql, const std::vector<Param>& params) {
  return RunOne(sql, params, true).rows;
}

int64_t SqliteSession::Execute(std::string_view sql, const std::vector<Param>& params) {
  return RunOne(sql, params, false).changes;
}

std::vector<ParamInfo> SqliteSession::DescribeProcedure(std::string_view name) {
  RequestRunner::Request request(reader_);
  return reader_.Describe(name);
}

std::vector<Param> SqliteSession::CallProcedure(std::string_view name,
                                                const std::vector<Param>& params) {
  RequestRunner::Request request(reader_);
  return Call(name, params, request.limit());
}

std::vector<Param> SqliteSession::Call(std::string_view name, const std::vector<Param>& params,
                                       StatementClock::Limit limit) {
  std::vector<Param> outputs;
  // The catalog is read again inside the transaction: a procedure redefined meanwhile runs as
  // it is now.
  group_->Run([&](RequestRunner& writer) { outputs = writer.RunProcedure(name, params); }, limit);
  return outputs;
}

SqliteStore::SqliteStore(std::string path, std::chrono::milliseconds statement_limit)
    : path_(std::move(path)), statement_limit_(statement_limit) {
  // A temporary group, gone when the constructor ends; group_ stays empty until a session opens.
  // The tally is passed in, so the counts carry on from one group to the next.
  CommitGroup first(path_, statement_limit_, tally_);
  try {
    first.db().CheckWritable();
  } catch (const StoreError& e) {
    // Keeps the error code and adds the path to the message.
    throw StoreError(e.code(), "cannot write the database " + path_ + ": " + e.what());
  }
}

std::unique_ptr<StoreSession> SqliteStore::OpenSession() const {
  std::shared_ptr<CommitGroup> group;
  {
    // The lock covers both the look and the creation, so two sessions opening at once cannot each
    // make a group. The store holds only a weak reference: after the last session closes, lock()
    // gives null and a new group is built.
    std::lock_guard lock(group_mutex_);
    group = group_.lock();
    if (!group) {
      group = std::make_shared<CommitGroup>(path_, statement_limit_, tally_);
      group_ = group;
    }
  }
  // The session's reader connection is opened outside the lock, so it does not hold up other
  // openings.
  return std::make_unique<SqliteSession>(path_, std::move(group), statement_limit_);
}

}  // namespace dataserver
