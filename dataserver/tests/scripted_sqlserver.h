// The test ODBC driver that answers as SQL Server does (sim/sqlserver_odbc), registered with
// unixODBC by odbcinst in a scratch folder of its own: the programs a test starts see it through
// ODBCSYSINI, and no system file is touched. Its journal tells what the server made of each
// request's results.
#pragma once

#include <string>
#include <vector>

#include "dataserver/tests/server_process.h"
#include "dataserver/wire/messages.h"
#include "tests/support/scratch_folder.h"

namespace dataserver::testing {

// The catalog entries of the procedures the programs call, in the script's form, their outputs
// reported with `outputs` (kInOut or kOut: SQL Server's catalog says either, by driver).
std::string ProgramCatalog(ParamDirection outputs);

class ScriptedSqlServer {
 public:
  // Registers the driver; `script` is the text it plays (format:
  // sim/sqlserver_odbc/result_script.h). Throws std::runtime_error when odbcinst fails.
  explicit ScriptedSqlServer(const std::string& script);

  // What a program needs in its environment to find the driver.
  Environment environment() const { return {{"ODBCSYSINI", folder_.root().string()}}; }
  // `--odbc-file` for the dataserver: the file holding the connection string.
  std::string ConnectionFile() const { return folder_.Path("connection"); }
  // The dataserver serving the script (sqlserver dialect), with further options.
  std::unique_ptr<ServerProcess> Serve(const std::vector<std::string>& extra = {}) const;

  // The journal's lines so far.
  std::vector<std::string> Journal() const;
  // The journal's lines about requests whose text starts with `sql`, without the text.
  std::vector<std::string> Events(const std::string& sql) const;

  const test_support::ScratchFolder& folder() const { return folder_; }

 private:
  test_support::ScratchFolder folder_{"sqlserver"};
};

}  // namespace dataserver::testing
