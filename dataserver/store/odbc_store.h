// The ODBC store: a site's own database (SQL Server in the field, PostgreSQL in our tests)
// reached through the system's ODBC driver manager, one connection per client session.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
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

class OdbcSession : public StoreSession {
 public:
  // Connects at once; throws StoreError when the database cannot be reached.
  OdbcSession(std::shared_ptr<const odbc::Environment> env, const OdbcSettings& settings);

  ResultSet Query(std::string_view sql, const std::vector<Param>& params) override;
  int64_t Execute(std::string_view sql, const std::vector<Param>& params) override;
  std::vector<ParamInfo> DescribeProcedure(std::string_view name) override;
  std::vector<Param> CallProcedure(std::string_view name,
                                   const std::vector<Param>& params) override;

 private:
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
  Outcome RunOne(std::string_view sql, const std::vector<Param>& params, bool want_rows);
  std::vector<ParamInfo> ReadProcedureParams(const std::string& name);
  const std::vector<ParamInfo>& Signature(const std::string& name, bool refresh);
  std::vector<Param> Call(const std::string& name, const std::vector<ParamInfo>& declared,
                          const std::vector<Param>& params, std::chrono::seconds limit);

  std::shared_ptr<const odbc::Environment> env_;
  OdbcSettings settings_;
  std::optional<odbc::Connection> connection_;
  // Parameter lists read from the catalog, by the name as called; refreshed when a call fails.
  std::unordered_map<std::string, std::vector<ParamInfo>> signatures_;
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
