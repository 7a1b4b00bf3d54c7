// A small owner layer over the ODBC C interface: every handle freed by its owner on every path,
// every failed call turned into an odbc::Error carrying the driver's diagnostics.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataserver/store/store_error.h"
#include "platform/odbc_headers.h"

namespace dataserver::odbc {

// One diagnostic record of a call.
struct Diagnostic {
  std::string state;  // SQLSTATE, five characters
  int32_t native = 0;
  std::string text;

  // Classes 00 and 01 are success and warnings (SQL Server's PRINT and informational messages);
  // every other class is an error.
  bool IsError() const { return !state.starts_with("00") && !state.starts_with("01"); }
};

class Error : public StoreError {
 public:
  explicit Error(Diagnostic diagnostic);
  const Diagnostic& diagnostic() const { return diagnostic_; }
  // True for the connection-exception class of SQLSTATEs: the link to the database is gone.
  bool ConnectionLost() const;

 private:
  Diagnostic diagnostic_;
};

class Handle {
 public:
  // Allocates a handle of `type` under `parent`. Throws StoreError when the driver manager
  // cannot.
  Handle(SQLSMALLINT type, SQLHANDLE parent);
  ~Handle() { SQLFreeHandle(type_, handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  // Throws Error with this handle's diagnostic when `result` is a failure.
  void Check(SQLRETURN result) const;
  // The first error among the handle's records, else its first record: what a failed call says.
  Diagnostic LastDiagnostic() const;
  // The first error among the records of a call that succeeded with information: a driver may
  // report an error of one statement of a batch so while the others ran.
  std::optional<Diagnostic> ErrorDiagnostic() const;

 private:
  std::vector<Diagnostic> Diagnostics() const;

  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The driver manager's environment, set to ODBC 3 behaviour.
class Environment {
 public:
  Environment();
  SQLHANDLE get() const { return env_.get(); }

 private:
  Handle env_;
};

// One connection to the database, disconnected and freed with the object.
class Connection {
 public:
  // Connects with the full connection string, waiting at most `login_timeout`. Throws Error.
  Connection(const Environment& env, const std::string& connection_string,
             std::chrono::seconds login_timeout);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLHANDLE get() const { return dbc_.get(); }
  // False when the driver knows the link is gone.
  bool Alive() const;

 private:
  Handle dbc_;
};

// One statement, its cursor closed and handle freed with the object.
class Statement {
 public:
  // Each execution of it waits at most `query_timeout` (0: no limit).
  Statement(const Connection& connection, std::chrono::seconds query_timeout);
  SQLHSTMT get() const { return stmt_.get(); }
  void Check(SQLRETURN result) const { stmt_.Check(result); }
  Diagnostic LastDiagnostic() const { return stmt_.LastDiagnostic(); }
  std::optional<Diagnostic> ErrorDiagnostic() const { return stmt_.ErrorDiagnostic(); }

 private:
  Handle stmt_;
};

}  // namespace dataserver::odbc
