// One client's session on the SQLite store: SQL text, procedure descriptions and calls.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataserver/store/access_policy.h"
#include "dataserver/store/sqlite_db.h"
#include "dataserver/store/statement_clock.h"
#include "dataserver/store/store.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// Every method throws StoreError with a protocol error code and a message for the client. What a
// client sends runs under the access policy and within `statement_limit` per request.
class SqliteSession : public StoreSession {
 public:
  // Opens an existing database file; each session has a connection of its own.
  explicit SqliteSession(const std::string& path,
                         std::chrono::milliseconds statement_limit = kDefaultStatementLimit);

  // Runs one statement (T-SQL subset) with :name/@name parameters bound by name. An EXEC
  // statement runs the procedure; its result set is the row of its output values.
  ResultSet Query(std::string_view sql, const std::vector<Param>& params) override;
  // Runs one statement without result set; returns the rows changed.
  int64_t Execute(std::string_view sql, const std::vector<Param>& params) override;

  std::vector<ParamInfo> DescribeProcedure(std::string_view name) override;
  // Runs the procedure in one transaction; returns the in/out and out parameters, in catalog
  // order, named with their '@', typed as declared.
  std::vector<Param> CallProcedure(std::string_view name,
                                   const std::vector<Param>& params) override;

  // The server's own access, outside the client's policy and limit (checks, definitions).
  Db& db() { return db_; }

 private:
  // What every client request runs within.
  struct ClientRequest {
    explicit ClientRequest(SqliteSession& session)
        : scope(session.policy_), deadline(session.clock_) {}
    AccessPolicy::ClientScope scope;
    StatementClock::Deadline deadline;
  };
  struct Outcome {
    ResultSet rows;
    int64_t changes = 0;
  };
  std::vector<Param> Call(std::string_view name, const std::vector<Param>& params);
  Outcome RunOne(std::string_view sql, const std::vector<Param>& params, bool want_rows);
  // The statements of a procedure body, translated once per text: a download calls the same
  // procedure for every punch, and the body read from the catalog is the key, so a redefined
  // procedure is translated anew.
  const std::vector<Statement>& TranslatedBody(const std::string& body);

  Db db_;
  StatementClock clock_;
  AccessPolicy policy_;
  std::unordered_map<std::string, std::vector<Statement>> translated_bodies_;
};

// The embedded default: a SQLite database file, a connection of its own per session.
class SqliteStore : public Store {
 public:
  // Opens a first session at once, so a missing or unusable file fails here. Each session runs a
  // client's request within `statement_limit`.
  explicit SqliteStore(std::string path,
                       std::chrono::milliseconds statement_limit = kDefaultStatementLimit);
  std::unique_ptr<StoreSession> OpenSession() const override;
  std::string Describe() const override { return path_; }

 private:
  std::string path_;
  std::chrono::milliseconds statement_limit_;
};

}  // namespace dataserver
