// Requests through the dataserver's ODBC store to a driver that answers as SQL Server does: every
// result of a request is read before its statement closes, the first error of any result reaches
// the client with SQL Server's number and text, informational messages are no errors, output
// parameters come after the last result, and the recalculation has a time limit of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "attendance/download_sql.h"
#include "dataserver/client/client.h"
#include "dataserver/tests/punch_params.h"
#include "dataserver/tests/scripted_sqlserver.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/case_name.h"

namespace dataserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Table = std::vector<std::vector<std::string>>;
using Events = std::vector<std::string>;

const std::string kDue(attendance::sql::kDueDevice);
const std::string kSysLog(attendance::sql::kInsertSysLog);
const std::string kRecalc(attendance::sql::kRecalculate);

std::vector<Param> SysLogParams() {
  return {{"LOG002", std::string("Tovan")},
          {"LOG004", std::string("下载时间")},
          {"LOG005", std::string("11040")},
          {"LOG006", std::string()},
          {"LOG007", std::string()}};
}

// What one request gave: its rows, change count or outputs as text, or its error.
struct Answer {
  Table rows = {};
  int64_t changes = -1;
  std::vector<std::string> outputs = {};
  int32_t code = 0;
  std::string message = {};
};

enum class Kind { kQuery, kExecute, kCall };

Answer Ask(Client& client, Kind kind, const std::string& sql) {
  Answer a;
  try {
    if (kind == Kind::kQuery) {
      for (const auto& row : client.Query(sql).rows) {
        a.rows.emplace_back();
        for (const auto& v : row) a.rows.back().push_back(ValueToText(v));
      }
    } else if (kind == Kind::kExecute) {
      a.changes = client.Execute(sql, sql == kSysLog ? SysLogParams() : std::vector<Param>{});
    } else {
      for (const Param& p :
           client.CallProcedure("saveTIMCDA", PunchParams("10025", {2012, 6, 5, 7, 58, 13}))) {
        a.outputs.push_back(p.name + "=" + ValueToText(p.value));
      }
    }
  } catch (const ClientError& e) {
    a.code = e.code();
    a.message = e.what();
  }
  return a;
}

struct StreamCase {
  const char* name;
  Kind kind;
  std::string sql = {};
  std::string script;  // starts with the request's "when" line
  std::vector<std::string> server_options = {};
  Answer expected = {};
  std::string message = {};  // a part of the error's text
  Events events = {};        // the journal's events of the request
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class SqlServerResultStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SqlServerResultStream, Request) {
  const StreamCase& c = GetParam();
  // Outputs reported as output only: one given a value still sends it.
  ScriptedSqlServer sqlserver(c.script + ProgramCatalog(ParamDirection::kOut));
  const auto server = sqlserver.Serve(c.server_options);
  Client client;
  ConnectOptions options;
  options.port = server->port();
  client.Connect(options);

  const Answer answer = Ask(client, c.kind, c.sql);

  EXPECT_EQ(answer.code, c.expected.code) << answer.message;
  EXPECT_THAT(answer.message, HasSubstr(c.message));
  EXPECT_EQ(answer.rows, c.expected.rows);
  EXPECT_EQ(answer.changes, c.expected.changes);
  EXPECT_EQ(answer.outputs, c.expected.outputs);
  const std::string when = c.script.substr(5, c.script.find('\n') - 5);
  EXPECT_EQ(sqlserver.Events(when), c.events)
      << "a statement closed before its results were read cancels the rest on SQL Server";
}

const std::vector<std::string> kOutputs = {"@okdata=1", "@errorcode="};

INSTANTIATE_TEST_SUITE_P(
    Results, SqlServerResultStream,
    ::testing::Values(
        StreamCase{.name = "RowCountsBeforeAResultSet",
                   .kind = Kind::kQuery,
                   .sql = kDue,
                   .script = "when select top 1 MAC001\nrows 1\nrows 3\n"
                             "select MAC001:int MAC002:text\nrow 2|2\nrows 1\n",
                   .expected = {.rows = {{"2", "2"}}},
                   .events = {"exec", "end"}},
        StreamCase{.name = "ResultSetThenErrorInALaterResult",
                   .kind = Kind::kCall,
                   .script = "when {call saveTIMCDA(\nselect checked:int\nrow 1\n"
                             "error 547 23000 The INSERT statement conflicted with the FOREIGN "
                             "KEY constraint \"FK_TIMCDA_EMP\".\nrows 0\n"
                             "output 10 1\noutput 11 \n",
                   .expected = {.code = 547},
                   .message = "conflicted with the FOREIGN KEY constraint",
                   .events = {"exec", "error", "end"}},
        StreamCase{.name = "ErrorOfTheFirstResultThenMore",
                   .kind = Kind::kExecute,
                   .sql = kSysLog,
                   .script = "when Insert into SYSLOG\n"
                             "error 2627 23000 Violation of PRIMARY KEY constraint 'PK_SYSLOG'.\n"
                             "rows 1\n",
                   .expected = {.code = 2627},
                   .message = "Violation of PRIMARY KEY",
                   .events = {"exec", "error", "end"}},
        StreamCase{.name = "ErrorAmongMessagesOfOneResult",
                   .kind = Kind::kExecute,
                   .sql = kSysLog,
                   .script = "when Insert into SYSLOG\ninfo 0 checking the log\n"
                             "error 8152 22001 String or binary data would be truncated.\n",
                   .expected = {.code = 8152},
                   .message = "would be truncated",
                   .events = {"exec", "error", "end"}},
        StreamCase{.name = "ErrorTextInChineseReachesTheClientWhole",
                   .kind = Kind::kExecute,
                   .sql = kSysLog,
                   .script = "when Insert into SYSLOG\n"
                             "error 547 23000 INSERT 语句与 FOREIGN KEY 约束\"FK_SYSLOG\"冲突。\n",
                   .expected = {.code = 547},
                   .message = "与 FOREIGN KEY 约束\"FK_SYSLOG\"冲突",
                   .events = {"exec", "error", "end"}},
        StreamCase{.name = "MessagesBetweenResultsAreNoErrors",
                   .kind = Kind::kCall,
                   .script = "when {call saveTIMCDA(\ninfo 0 card 10025 found\nrows 1\n"
                             "info 50001 punch kept\nrows 1\ninfo 0 done\n"
                             "output 10 1\noutput 11 \n",
                   .expected = {.outputs = kOutputs},
                   .events = {"exec", "end"}},
        StreamCase{.name = "RowCountWithMessages",
                   .kind = Kind::kExecute,
                   .sql = kSysLog,
                   .script = "when Insert into SYSLOG\ninfo 0 trigger ran\nrows 1\nrows 4\n",
                   .expected = {.changes = 1},
                   .events = {"exec", "end"}},
        StreamCase{.name = "OutputParametersAfterTheLastResult",
                   .kind = Kind::kCall,
                   .script = "when {call saveTIMCDA(\nrows 1\nselect n:int\nrow 7\nrows 2\n"
                             "output 10 1\noutput 11 duplicate punch\n",
                   .expected = {.outputs = {"@okdata=1", "@errorcode=duplicate punch"}},
                   .events = {"exec", "end"}}),
    test_support::CaseName());

// The recalculation: row counts and rows, with a pause between, as a long procedure sends them.
const std::string kSlowRecalc =
    "when Exec AutoCalEmpKQ\nrows 10\nsleep 1500\nrows 5\nselect day:int\nrow 1\nrows 2\n";

INSTANTIATE_TEST_SUITE_P(
    TimeLimits, SqlServerResultStream,
    ::testing::Values(
        StreamCase{.name = "RecalculationOutlivesTheStatementLimit",
                   .kind = Kind::kExecute,
                   .sql = kRecalc,
                   .script = kSlowRecalc,
                   .server_options = {"--statement-seconds", "1"},
                   .expected = {.changes = 10},
                   .events = {"exec", "end"}},
        StreamCase{.name = "RecalculationHasALimitOfItsOwn",
                   .kind = Kind::kExecute,
                   .sql = kRecalc,
                   .script = kSlowRecalc,
                   .server_options = {"--recalc-seconds", "1"},
                   .expected = {.code = kErrorSql},
                   .message = "Query timeout expired",
                   .events = {"exec", "timeout"}},
        StreamCase{.name = "OtherRequestsKeepTheStatementLimit",
                   .kind = Kind::kQuery,
                   .sql = kDue,
                   .script = "when select top 1 MAC001\nsleep 1500\nselect MAC001:int\nrow 2\n",
                   .server_options = {"--statement-seconds", "1"},
                   .expected = {.code = kErrorSql},
                   .message = "Query timeout expired",
                   .events = {"exec", "timeout"}}),
    test_support::CaseName());

// Calls in flight together: the server runs those waiting as one window, each call in a
// savepoint of its own. Every call's results are read to their end, its error reaches its own
// answer, and its savepoint is undone.
TEST(SqlServerWindow, EveryCallOfAWindowIsReadToItsEnd) {
  // The first call takes long enough for the others to wait for it and run as one window.
  ScriptedSqlServer sqlserver(
      "when {call saveTIMCDA(\nsleep 300\nselect checked:int\nrow 1\n"
      "error 547 23000 The INSERT statement conflicted with the FOREIGN KEY constraint.\n"
      "output 10 1\noutput 11 \n" +
      ProgramCatalog(ParamDirection::kOut));
  const auto server = sqlserver.Serve();
  Client client;
  ConnectOptions options;
  options.port = server->port();
  client.Connect(options);
  constexpr int kCalls = 3;
  for (int n = 0; n < kCalls; ++n) {
    client.SendCall("saveTIMCDA", PunchParams("10025", {2012, 6, 5, 7, 58, n}));
  }
  for (int n = 0; n < kCalls; ++n) {
    try {
      client.ReceiveCall();
      ADD_FAILURE() << "call " << n << " was answered";
    } catch (const ClientError& e) {
      EXPECT_EQ(e.code(), 547) << "call " << n << ": " << e.what();
    }
  }
  EXPECT_THAT(sqlserver.Events("{call saveTIMCDA("),
              ElementsAre("exec", "error", "end", "exec", "error", "end", "exec", "error", "end"));
  // The first alone, the two that waited for it together.
  EXPECT_THAT(sqlserver.Events("SAVE TRANSACTION"), ElementsAre("exec", "end", "exec", "end"));
  EXPECT_THAT(sqlserver.Events("ROLLBACK TRANSACTION"), ElementsAre("exec", "end", "exec", "end"));
}

}  // namespace
}  // namespace dataserver::testing
