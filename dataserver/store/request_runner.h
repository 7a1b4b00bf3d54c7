// A SQLite connection that runs clients' statements and procedure bodies under the access policy
// and within each request's time limit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataserver/store/access_policy.h"
#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/sqlite_db.h"
#include "dataserver/store/statement_clock.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// Every method throws StoreError with a protocol error code and a message for the client, and
// runs only while a Request is held. Used by one thread at a time.
class RequestRunner {
 public:
  // Opens an existing database file; `statement_limit` bounds each request of this connection's
  // own clients.
  RequestRunner(const std::string& path, std::chrono::milliseconds statement_limit);

  // What every client request runs within: the client's access policy and the request's limit.
  class Request {
   public:
    // A request arriving now.
    explicit Request(RequestRunner& runner) : Request(runner, runner.clock_.Start()) {}
    // A request that arrived elsewhere, with the limit it was given there. Throws when that limit
    // is already past.
    Request(RequestRunner& runner, StatementClock::Limit limit);
    const StatementClock::Limit& limit() const { return limit_; }

   private:
    StatementClock::Limit limit_;
    AccessPolicy::ClientScope scope_;
    StatementClock::Deadline deadline_;
  };

  struct Outcome {
    ResultSet rows;
    int64_t changes = 0;
  };
  // Runs one translated statement with its parameters bound by name; keeps its rows when
  // `want_rows`.
  Outcome RunStatement(const SqlStatement& statement, const std::vector<Param>& params,
                       bool want_rows);
  // True when the statement changes nothing in the database.
  bool IsReadOnly(const SqlStatement& statement);
  // The procedure's parameters in call order, named with their '@'.
  std::vector<ParamInfo> Describe(std::string_view name);
  // Runs the procedure's body within the transaction the caller holds; returns the in/out and
  // out parameters, in catalog order, named with their '@', typed as declared.
  std::vector<Param> RunProcedure(std::string_view name, const std::vector<Param>& params);

  // The server's own access, outside the client's policy and limit (checks, definitions).
  Db& db() { return db_; }

  // While the caller holds the write lock nobody else can change the catalog, so the procedures
  // read from it are kept for the calls that follow. BeginKeepingProcedures (outside any
  // request) first drops those kept when another connection has committed since they were read;
  // EndKeepingProcedures ends the keeping, not what is kept. ForgetProcedures drops them: the
  // server changes the catalog through this connection, which its data version does not count.
  void BeginKeepingProcedures();
  void EndKeepingProcedures() { keeping_ = false; }
  void ForgetProcedures() { procedures_.clear(); }

 private:
  // The statements of a procedure body, translated once per text: a download calls the same
  // procedure for every punch, and the body read from the catalog is the key, so a redefined
  // procedure is translated anew.
  const std::vector<Statement>& TranslatedBody(const std::string& body);

  Db db_;
  StatementClock clock_;
  AccessPolicy policy_;
  std::unordered_map<std::string, std::vector<Statement>> translated_bodies_;
  bool keeping_ = false;
  int64_t data_version_ = -1;
  std::unordered_map<std::string, Procedure> procedures_;  // by the name as called
};

}  // namespace dataserver
