// The stored-procedure component: the parameter list comes from the server, values are set by
// name, and after execution the in/out parameters hold the server's output values. A call holds
// no open result on the link, so unlike the query it has nothing to close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "attendance/db_connection.h"

namespace attendance {

class DbProcedure {
 public:
  explicit DbProcedure(DbConnection& connection) : connection_(connection) {}

  // Fetches the procedure's parameter list (kept by the connection while its link stays open)
  // and sets every value to NULL. Raises RemoteDataError.
  void SetProcedureName(const std::string& name);
  const std::string& ProcedureName() const { return name_; }

  // A parameter's value by its name ('@' included, letter case ignored). An output parameter may
  // take one too: catalogs report a T-SQL OUTPUT parameter, which also takes a value in, as
  // output or as input/output. Raises RemoteDataError for a name the procedure does not have.
  void SetParam(std::string_view name, dataserver::Value value);
  // Sends every input and in/out parameter, and every output one given a value, in the
  // procedure's order; then holds the outputs.
  void ExecProc();
  // A parameter's value: after ExecProc the server's output for in/out and out parameters.
  const dataserver::Value& Param(std::string_view name) const;
  std::string ParamAsString(std::string_view name) const;

 private:
  struct Slot {
    dataserver::ParamInfo info;
    dataserver::Value value;
    bool set = false;
  };
  Slot& Find(std::string_view name);
  const Slot& Find(std::string_view name) const;

  DbConnection& connection_;
  std::string name_;
  std::vector<Slot> params_;
};

}  // namespace attendance
