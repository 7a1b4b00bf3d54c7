// The ODBC store: a site's own database (SQL Server in the field, PostgreSQL in our tests)
// reached through the system's ODBC driver manager, one connection per client session.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataserver/store/odbc_api.h"
#include "dataserver/store/store.h"

namespace dataserver {

// How the client's SQL texts reach the database.
enum class OdbcDialect {
  // Unchanged (only :name markers become ODBC parameters); procedures through the call escape.
  kSqlServer,
  // The T-SQL forms the programs send translated; procedures through CALL with INOUT outputs.
  kPostgresql,
};

struct OdbcSettings {
  std::string connection_string;
  OdbcDialect dialect = OdbcDialect::kSqlServer;
  std::chrono::seconds login_timeout{10};
  std::chrono::seconds query_timeout{30};
  // The recalculation's limit (the one EXEC statement the programs send): a site's can run long.
  std::chrono::seconds recalc_timeout{3600};
};

// A connection string without its password, for logs and messages.
std::string MaskedConnectionString(const std::string& connection_string);

// The statements that set a savepoint inside a transaction and undo what followed it.
struct SavepointTexts {
  std::string set;
  std::string undo;
};
SavepointTexts SavepointsOf(OdbcDialect dialect, const std::string& name);

// The settings with what a window's savepoints need of the driver: PostgreSQL's driver otherwise
// wraps each statement in a savepoint of its own, whose release or rollback takes the window's
// savepoints with it, so its own rollback on errors is turned off (a failing call aborts the
// transaction until the window rolls back to the call's savepoint).
OdbcSettings WithWindowSettings(OdbcSettings settings);

class OdbcSession : public StoreSession {
 public:
  // Connects at once; throws StoreError when the database cannot be reached.
  OdbcSession(std::shared_ptr<const odbc::Environment> env, const OdbcSettings& settings);

  ResultSet Query(std::string_view sql, const std::vector<Param>& params) override;
  int64_t Execute(std::string_view sql, const std::vector<Param>& params) override;
  std::vector<ParamInfo> DescribeProcedure(std::string_view name) override;
  std::vector<Param> CallProcedure(std::string_view name,
                                   const std::vector<Param>& params) override;
  // The window's requests in one transaction, each in a savepoint of its own so that a failing
  // one undoes only itself; answered once the COMMIT has returned. An error that takes the
  // transaction with it (a lost link, a failed COMMIT) fails the requests it held, and the rest
  // go on in a new one.
  std::vector<Message> ServeWindow(std::span<const Message> requests) override;

 private:
  // Runs requests from `first` on in one transaction; returns the first it did not run.
  size_t WindowTransaction(std::span<const Message> requests, std::vector<Message>& answers,
                           size_t first);
  // One request of the window in a savepoint; false when the transaction broke with `broken`.
  bool InSavepoint(const Message& request, const std::string& name, Message& answer,
                   std::optional<ErrorReply>& broken);
  struct Outcome {
    ResultSet rows;
    int64_t changes = 0;
  };
  // The connection, made anew when the last one was lost.
  const odbc::Connection& Link();
  // Runs `action`; a database error leaves as StoreError with the dialect's code, and a lost
  // link is dropped so the next request connects again.
  template <typename Action>
  auto Guarded(Action action) -> decltype(action());
  void Guard(const std::function<void()>& action);
  Outcome RunOne(std::string_view sql, const std::vector<Param>& params, bool want_rows);
  // The store's own statement (a window's savepoints), every result read as a request's are.
  void RunOwn(const std::string& sql);
  std::vector<ParamInfo> ReadProcedureParams(const std::string& name);
  const std::vector<ParamInfo>& Signature(const std::string& name, bool refresh);
  std::vector<Param> Call(const std::string& name, const std::vector<ParamInfo>& declared,
                          const std::vector<Param>& params, std::chrono::seconds limit);

  std::shared_ptr<const odbc::Environment> env_;
  OdbcSettings settings_;
  std::optional<odbc::Connection> connection_;
  // Parameter lists read from the catalog, by the name as called; refreshed when a call fails.
  std::unordered_map<std::string, std::vector<ParamInfo>> signatures_;
  // Inside a window's transaction a failed call is not tried again at once: on PostgreSQL its
  // failure aborts the transaction until the window undoes the call's savepoint.
  bool in_transaction_ = false;
};

class OdbcStore : public Store {
 public:
  // Connects once at once, so a wrong connection string fails here.
  explicit OdbcStore(OdbcSettings settings);
  std::unique_ptr<StoreSession> OpenSession() const override;
  std::string Describe() const override;

 private:
  OdbcSettings settings_;
  std::shared_ptr<const odbc::Environment> env_;
};

}  // namespace dataserver
