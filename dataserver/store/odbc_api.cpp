// ODBC handles and diagnostics.
#include "dataserver/store/odbc_api.h"

#include <optional>

#include "dataserver/wire/protocol.h"

namespace dataserver::odbc {
namespace {

// Enough for the messages of one result; a driver that keeps answering is not followed further.
constexpr SQLSMALLINT kMaxDiagnosticRecords = 64;

}  // namespace

// The base class is built before diagnostic_, so the message is composed from the state and text
// before the move empties them.
Error::Error(Diagnostic diagnostic)
    : StoreError(kErrorSql, diagnostic.state + ": " + diagnostic.text),
      diagnostic_(std::move(diagnostic)) {}

bool Error::ConnectionLost() const {
  // 08xxx: connection exceptions; HYT01: the connection time-out ran out.
  return diagnostic_.state.rfind("08", 0) == 0 || diagnostic_.state == "HYT01";
}

// A throw here leaves no object, so the destructor does not run and nothing is freed. The error is
// a plain StoreError because there is no handle to read diagnostics from.
Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  const SQLRETURN result = SQLAllocHandle(type, parent, &handle_);
  if (!SQL_SUCCEEDED(result)) {
    handle_ = SQL_NULL_HANDLE;
    throw StoreError(kErrorServer, "the ODBC driver manager could not allocate a handle");
  }
}

// ODBC numbers records from 1, and the loop ends at the first number the driver has no record for.
// A message longer than the buffer comes back cut to 1023 bytes with SQL_SUCCESS_WITH_INFO, so it
// is still kept.
std::vector<Diagnostic> Handle::Diagnostics() const {
  std::vector<Diagnostic> records;
  for (SQLSMALLINT record = 1; record <= kMaxDiagnosticRecords; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type_, handle_, record, state, &native, text, sizeof text, &length))) {
      break;
    }
    Diagnostic d;
    d.state = reinterpret_cast<const char*>(state);
    d.native = native;
    d.text = reinterpret_cast<const char*>(text);
    while (!d.text.empty() && (d.text.back() == '\n' || d.text.back() == ';')) d.text.pop_back();
    records.push_back(std::move(d));
  }
  return records;
}

std::optional<Diagnostic> Handle::ErrorDiagnostic() const {
  for (Diagnostic& d : Diagnostics()) {
    if (d.IsError()) return std::move(d);
  }
  return std::nullopt;
}

Diagnostic Handle::LastDiagnostic() const {
  // SQL Server puts a result's informational messages (PRINT) beside its error, often first.
  const std::vector<Diagnostic> records = Diagnostics();
  for (const Diagnostic& d : records) {
    if (d.IsError()) return d;
  }
  if (!records.empty()) return records.front();
  return {"HY000", 0, "the ODBC call failed without a diagnostic"};
}

// SQL_NO_DATA passes as well, so a caller that fetches rows must test for the end itself. Every
// other code, SQL_NEED_DATA included, throws.
void Handle::Check(SQLRETURN result) const {
  if (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO || result == SQL_NO_DATA) return;
  throw Error(LastDiagnostic());
}

Environment::Environment() : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
  // The version must be set before a connection handle can be allocated under this environment.
  // The number itself travels in the pointer argument.
  env_.Check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
}

Connection::Connection(const Environment& env, const std::string& connection_string,
                       std::chrono::seconds login_timeout)
    : dbc_(SQL_HANDLE_DBC, env.get()) {
  const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout.count()));
  // Set before connecting, since the login time-out only matters to the connect call that follows.
  dbc_.Check(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT, seconds, 0));
  dbc_.Check(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0));
  // A copy, because SQLDriverConnect takes a non-const buffer. If the connect fails, dbc_ still
  // frees its handle although ~Connection does not run.
  std::string text = connection_string;
  dbc_.Check(SQLDriverConnect(dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
}

Connection::~Connection() {
  // Runs before dbc_ is destroyed, as a connected handle cannot be freed. Disconnecting also frees
  // the connection's statement handles, so each Statement must be gone before its Connection.
  SQLDisconnect(dbc_.get());
}

bool Connection::Alive() const {
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN result =
      SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  // A driver that cannot answer counts as a dead link.
  return SQL_SUCCEEDED(result) && dead != SQL_CD_TRUE;
}

Statement::Statement(const Connection& connection, std::chrono::seconds query_timeout)
    : stmt_(SQL_HANDLE_STMT, connection.get()) {
  if (query_timeout.count() > 0) {
    stmt_.Check(SQLSetStmtAttr(
        stmt_.get(), SQL_ATTR_QUERY_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(query_timeout.count())), 0));
  }
}

}  // namespace dataserver::odbc
