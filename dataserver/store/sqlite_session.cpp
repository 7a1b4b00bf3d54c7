// A session's requests: reads on its own connection, writes through the store's commit group.
#include "dataserver/store/sqlite_session.h"

#include "dataserver/store/exec_call.h"
#include "dataserver/store/store_error.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {

// Routes a client's SQL text and procedure calls to one of two runners: statements that only read
// run on the session's own reader_, and the rest becomes work for the CommitGroup, whose writer
// runs it. Plan makes that choice for SQL text, RunOne carries it out for a single request, and
// ServeWindow uses WindowJob to gather neighbouring writes into one batch between reads. Results
// come back through variables the work refers to, so those must outlive the group's run.
// SqliteStore opens the sessions and lets those open together share one group.
SqliteSession::SqliteSession(const std::string& path, std::chrono::milliseconds statement_limit)
    : SqliteSession(path, std::make_shared<CommitGroup>(path, statement_limit), statement_limit) {}

SqliteSession::SqliteSession(const std::string& path, std::shared_ptr<CommitGroup> group,
                             std::chrono::milliseconds statement_limit)
    : group_(std::move(group)), reader_(path, statement_limit) {}

// The returned work for a plain statement keeps references to `out` and `params`, so both must
// stay alive and in place until the group has run it; the statement itself is moved in, because
// `statements` ends with this call.
std::variant<SqlStatement, CommitGroup::Work> SqliteSession::Plan(std::string_view sql,
                                                                  const std::vector<Param>& params,
                                                                  bool want_rows,
                                                                  RequestRunner::Outcome& out) {
  auto statements = TranslateScript(sql);
  if (statements.size() != 1) {
    throw StoreError(kErrorUnsupportedSql,
                     statements.empty() ? "empty SQL text" : "one statement per request");
  }
  if (auto* s = std::get_if<SqlStatement>(&statements[0])) {
    if (reader_.IsReadOnly(*s)) return std::move(*s);
    return [&out, s = std::move(*s), &params, want_rows](RequestRunner& writer) {
      out = writer.RunStatement(s, params, want_rows);
    };
  }
  // The arguments are matched to the declared parameters here, before a job exists, so an error in
  // them reaches the caller without touching the group. An EXEC fills only the outcome's rows.
  const auto& exec = std::get<ExecStatement>(statements[0]);
  const auto declared = reader_.Describe(exec.procedure);
  // The catalog is read again inside the transaction: a procedure redefined meanwhile runs as
  // it is now.
  return [&out, name = exec.procedure, args = ExecArguments(exec, declared, params)](
             RequestRunner& writer) { out.rows = OutputsAsRow(writer.RunProcedure(name, args)); };
}

RequestRunner::Outcome SqliteSession::RunOne(std::string_view sql, const std::vector<Param>& params,
                                             bool want_rows) {
  // Held until the return, as Plan needs a request open on the reader; its limit also goes with
  // the work, so the writer is bound by the same deadline.
  RequestRunner::Request request(reader_);
  RequestRunner::Outcome out;
  auto plan = Plan(sql, params, want_rows, out);
  if (const auto* read = std::get_if<SqlStatement>(&plan)) {
    return reader_.RunStatement(*read, params, want_rows);
  }
  group_->Run(std::get<CommitGroup::Work>(plan), request.limit());
  return out;
}

// `held` ends with this call, and only its limit travels on in the job. The job refers to
// `request`, `out` and `outputs`, which must stay put until the group has run it. For a read the
// plan is dropped, and ServeWindow runs the request anew.
std::optional<CommitGroup::Job> SqliteSession::WindowJob(const Message& request,
                                                         RequestRunner::Outcome& out,
                                                         std::vector<Param>& outputs) {
  RequestRunner::Request held(reader_);
  if (const auto* call = std::get_if<dataserver::CallProcedure>(&request)) {
    return CommitGroup::Job{[&outputs, call](RequestRunner& writer) {
                              outputs = writer.RunProcedure(call->name, call->params);
                            },
                            held.limit(), nullptr};
  }
  if (const auto* sql = std::get_if<SqlRequest>(&request)) {
    auto plan = Plan(sql->sql, sql->params, sql->want_rows, out);
    if (auto* work = std::get_if<CommitGroup::Work>(&plan)) {
      return CommitGroup::Job{std::move(*work), held.limit(), nullptr};
    }
  }
  return std::nullopt;
}

std::vector<Message> SqliteSession::ServeWindow(std::span<const Message> requests) {
  std::vector<Message> answers(requests.size());
  // One slot per request, sized up front and not resized afterwards, because the jobs hold
  // references to these elements.
  std::vector<RequestRunner::Outcome> outcomes(requests.size());
  std::vector<std::vector<Param>> outputs(requests.size());
  // Only a StoreError becomes an answer; another exception leaves ServeWindow, and the window
  // returns no answers.
  const auto error_of = [](const std::exception_ptr& error) -> Message {
    try {
      std::rethrow_exception(error);
    } catch (const StoreError& e) {
      return ErrorReply::Of(e.code(), e.what());
    }
  };
  // Each round gathers writes, runs them, then serves the request that stopped the gathering. For
  // write, write, read, write the first round runs jobs for 0 and 1 and serves 2; the second
  // starts at 3 and runs one job.
  for (size_t i = 0; i < requests.size();) {
    // The writes from here up to the next read, handed over at once.
    std::vector<CommitGroup::Job> jobs;
    // Maps a job back to its request, since a request that fails in planning gets no job: if 1 of
    // the writes 0, 1, 2 fails there, jobs 0 and 1 belong to requests 0 and 2.
    std::vector<size_t> owners;
    for (; i < requests.size(); ++i) {
      try {
        auto job = WindowJob(requests[i], outcomes[i], outputs[i]);
        if (!job) break;
        jobs.push_back(std::move(*job));
        owners.push_back(i);
      } catch (const StoreError& e) {
        answers[i] = ErrorReply::Of(e.code(), e.what());
      }
    }
    group_->RunAll(jobs);
    for (size_t k = 0; k < jobs.size(); ++k) {
      const size_t n = owners[k];
      if (jobs[k].error) {
        answers[n] = error_of(jobs[k].error);
      } else if (std::holds_alternative<dataserver::CallProcedure>(requests[n])) {
        answers[n] = ProcedureOutputs{std::move(outputs[n])};
      } else if (std::get<SqlRequest>(requests[n]).want_rows) {
        answers[n] = std::move(outcomes[n].rows);
      } else {
        answers[n] = RowsAffected{outcomes[n].changes};
      }
    }
    // When the gathering ran to the end of the window, i equals the size and no request is left to
    // serve.
    if (i < requests.size()) {
      answers[i] = ServeRequest(*this, requests[i]);
      ++i;
    }
  }
  return answers;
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
  group_->Run([&](RequestRunner& writer) { outputs = writer.RunProcedure(name, params); }, limit);
  return outputs;
}

SqliteStore::SqliteStore(std::string path, std::chrono::milliseconds statement_limit)
    : path_(std::move(path)), statement_limit_(statement_limit) {
  // This group lives only for the constructor. An error from opening it passes on unchanged, while
  // one from CheckWritable gains the path.
  CommitGroup first(path_, statement_limit_, tally_);
  try {
    first.db().CheckWritable();
  } catch (const StoreError& e) {
    throw StoreError(e.code(), "cannot write the database " + path_ + ": " + e.what());
  }
}

std::unique_ptr<StoreSession> SqliteStore::OpenSession() const {
  std::shared_ptr<CommitGroup> group;
  {
    // Lookup and creation share one lock, or two sessions opening at once could each make a group.
    // group_ is weak, so the local pointer keeps the group alive until the session holds it.
    std::lock_guard lock(group_mutex_);
    group = group_.lock();
    if (!group) {
      // Each new group gets the same tally_, so the store's counts do not start over when an
      // earlier group has gone.
      group = std::make_shared<CommitGroup>(path_, statement_limit_, tally_);
      group_ = group;
    }
  }
  return std::make_unique<SqliteSession>(path_, std::move(group), statement_limit_);
}

}  // namespace dataserver
