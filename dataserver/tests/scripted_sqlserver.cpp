// Registering the scripted driver with odbcinst and reading its journal.
#include "dataserver/tests/scripted_sqlserver.h"

#include <sstream>
#include <stdexcept>

#include "dataserver/store/schema_check.h"
#include "tests/support/child_process.h"

namespace dataserver::testing {
namespace {

// Builds the script a test ODBC driver plays, makes that driver known to unixODBC and reads back
// what it recorded. The constructor puts the script, the driver entry and the connection string in
// one scratch folder; Serve starts a dataserver on that connection with the same environment, and
// Journal and Events read the file the driver writes there.
constexpr const char* kDriverName = "HRM Scripted SQL Server";

const char* TypeName(ParamType type) {
  switch (type) {
    case ParamType::kInteger:
      return "int";
    case ParamType::kDateTime:
      return "datetime";
    case ParamType::kText:
      break;
  }
  return "text";
}

}  // namespace

// Writes one "procedure" line, then a "param" line for each parameter in signature order, such as
// "param NAME inout text". `outputs` changes only the parameters that are not plain inputs.
std::string ProgramCatalog(ParamDirection outputs) {
  std::string script;
  for (const ProcedureSignature& procedure : ProgramProcedures()) {
    script += "procedure " + procedure.name + "\n";
    for (const ParamInfo& p : procedure.params) {
      const bool in = p.direction == ParamDirection::kIn;
      script += "param " + p.name +
                (in                                ? " in "
                 : outputs == ParamDirection::kOut ? " out "
                                                   : " inout ") +
                TypeName(p.type) + "\n";
    }
  }
  return script;
}

ScriptedSqlServer::ScriptedSqlServer(const std::string& script) {
  folder_.Write("script", script);
  const std::string ini = folder_.Write(
      "driver.ini", std::string("[") + kDriverName + "]\nDriver=" SCRIPTED_SQLSERVER_DRIVER "\n");
  test_support::ChildOptions options;
  options.environment = environment();
  options.stderr_to_stdout = true;
  // Runs with ODBCSYSINI set to the scratch folder, so the entry lands there. Standard error is
  // merged into the output so that the exception below can carry odbcinst's own message.
  const auto run = test_support::RunToEnd({"odbcinst", "-i", "-d", "-f", ini}, options,
                                          std::chrono::seconds(10));
  // The status is optional: a run that gives none also compares unequal to 0 and throws.
  if (run.status != 0)
    throw std::runtime_error("odbcinst could not register the driver: " + run.output);
  // The name in braces must match the section name in driver.ini, or unixODBC finds no driver.
  folder_.Write("connection", std::string("Driver={") + kDriverName +
                                  "};Script=" + folder_.Path("script") +
                                  ";Journal=" + folder_.Path("journal") + "\n");
}

std::unique_ptr<ServerProcess> ScriptedSqlServer::Serve(
    const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {"--odbc-file", ConnectionFile(), "--dialect", "sqlserver"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The empty database path keeps --db off the command line; --odbc-file names the store instead.
  return std::make_unique<ServerProcess>("", folder_.Path("server.log"), "127.0.0.1:0", args,
                                         environment());
}

std::vector<std::string> ScriptedSqlServer::Journal() const {
  std::istringstream in(test_support::ScratchFolder::Read(folder_.Path("journal")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ScriptedSqlServer::Events(const std::string& sql) const {
  std::vector<std::string> events;
  for (const std::string& line : Journal()) {
    const size_t blank = line.find(' ');
    // A line is an event, a blank and the request's text. For `sql` "SAVE TRANSACTION", a line
    // "exec SAVE TRANSACTION x" yields "exec"; lines without a blank are skipped.
    if (blank == std::string::npos || line.compare(blank + 1, sql.size(), sql) != 0) continue;
    events.push_back(line.substr(0, blank));
  }
  return events;
}

}  // namespace dataserver::testing
