// The client against the real dataserver program on loopback: login, every statement and
// procedure call of the download (on the SQLite store and on PostgreSQL through ODBC), dropped
// links, absent servers and hostile frames.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "attendance/download_sql.h"
#include "dataserver/client/client.h"
#include "dataserver/tests/server_fixture.h"
#include "dataserver/wire/messages.h"
#include "tests/support/eventually.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

using testing::RunDataserver;
using testing::ServerProcess;
using testing::WithTestShapes;

using DataserverTest = testing::ServerFixture;

// The stores the statements of the download cycle run against.
enum class StoreKind { kSqlite, kPostgresql };

// Supplies the suffix that tells the runs of one test apart, as in
// Stores/StoreTest.CheckFindsEverythingInTheDemoSchema/Sqlite. googletest accepts only letters,
// digits and underscores in it and needs each parameter's suffix to be unique, so a new store kind
// needs its own word here.
std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kSqlite ? "Sqlite" : "Postgresql";
}

// A demo database on the store of the parameter: a SQLite file, or a fresh database in a
// PostgreSQL cluster shared by the suite, served through ODBC.
class StoreTest : public DataserverTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  // The cluster outlives single tests and goes when a suite's last test is done. PostgresTest
  // inherits this and the same static pointer, so after one suite clears it, the first PostgreSQL
  // test of the next suite finds null in SetUp and makes a new cluster.
  static void TearDownTestSuite() { cluster_.reset(); }

  // The base SetUp runs only for SQLite. The PostgreSQL branch replaces it with a database of its
  // own and a connection file, and starts no server, so a test can still rewrite that file or
  // change the schema before the server sees either.
  void SetUp() override {
    if (GetParam() == StoreKind::kSqlite) {
      DataserverTest::SetUp();
      return;
    }
    // GTEST_SKIP returns from SetUp and googletest then leaves the test body out, so the bodies
    // can use cluster_ on PostgreSQL without checking it for null.
    if (!test_support::PostgresCluster::Available()) GTEST_SKIP() << "PostgreSQL not installed";
    if (!cluster_) cluster_ = std::make_unique<test_support::PostgresCluster>();
    // The counter grows before use, giving hrm1, hrm2 and so on. It is not set back when the
    // cluster is replaced, and since no two tests share a database, one test's dropped procedures
    // or stored punches cannot disturb the next.
    database_ = "hrm" + std::to_string(++databases_);
    cluster_->CreateDatabase(database_, DEMO_POSTGRESQL_SQL);
    // In a file, so the password is on no command line.
    WriteConnection(cluster_->ConnectionString(database_));
  }

  // Opening the stream truncates the file, so a second call replaces the connection written by
  // SetUp. The temporary stream closes at the end of the statement, which means the text is fully
  // on disk before a server or check started afterwards reads it.
  void WriteConnection(const std::string& connection) {
    std::ofstream(connection_file_) << connection << "\n";
  }

  // The server on this test's store.
  void StartStoreServer() {
    if (GetParam() == StoreKind::kSqlite) {
      StartServer();
      return;
    }
    // The empty first argument stands where the SQLite tests pass db_; here the store comes from
    // the --odbc-file option instead.
    server_ = std::make_unique<ServerProcess>(
        "", log_, "127.0.0.1:0",
        WithTestShapes({"--odbc-file", connection_file_, "--dialect", "postgresql"}));
  }

  // Values as text, so a time the SQLite demo keeps as text and PostgreSQL as a timestamp
  // compare alike.
  static std::vector<std::vector<std::string>> Texts(const ResultSet& result) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : result.rows) {
      out.emplace_back();
      for (const Value& v : row) out.back().push_back(ValueToText(v));
    }
    return out;
  }

  // Static, so one cluster serves many tests and only the databases in it are made anew. It stays
  // null until a PostgreSQL test needs it, so a run of the SQLite tests alone starts no cluster.
  static inline std::unique_ptr<test_support::PostgresCluster> cluster_;
  static inline int databases_ = 0;
  std::string database_;
  // The initializer reads scratch_, a member of the base fixture, which is constructed before this
  // class's own members.
  const std::string connection_file_ = scratch_.Path("connection");
};

// Each TEST_P of StoreTest runs once per value listed here, so its expectations must hold on both
// stores. What only PostgreSQL can show belongs in PostgresTest.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgresql), StoreName);

// Turns the outcome of an action into a number that a table of cases can hold: the code of a
// ClientError, or 0 when nothing was thrown. Exceptions of other types pass through and fail the
// test.
int32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ClientError& e) {
    return e.code();
  }
  return 0;
}

TEST_F(DataserverTest, LoginWithRightWrongAndNoPassword) {
  const std::string password_file = (dir_ / "password").string();
  // The file ends in a newline that the client's password does not have, so the case with the
  // right password also needs the server to leave the line end out of the comparison. The
  // non-ASCII characters check that the bytes survive both the file and the environment.
  std::ofstream(password_file) << "s3cret-口令\n";
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::vector<std::pair<std::string, std::string>> env;
    std::string client_password;
    int32_t code;
  } cases[] = {
      {"none required, none sent", {}, {}, "", 0},
      {"none required, one sent", {}, {}, "anything", 0},
      {"file, right", {"--password-file", password_file}, {}, "s3cret-口令", 0},
      {"file, wrong", {"--password-file", password_file}, {}, "s3cret", kErrorPasswordRejected},
      {"file, none sent", {"--password-file", password_file}, {}, "", kErrorPasswordRejected},
      {"environment, right", {}, {{"DATASERVER_PASSWORD", "s3cret-口令"}}, "s3cret-口令", 0},
      {"environment, wrong",
       {},
       {{"DATASERVER_PASSWORD", "s3cret-口令"}},
       "x",
       kErrorPasswordRejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartServer(c.extra, c.env);
    Client client;
    // One table covers success and refusal because ErrorOf gives 0 for a login that went through.
    // The same code must then show in the client's state: connected exactly when it is 0, and kept
    // as the last error.
    EXPECT_EQ(ErrorOf([&] { client.Connect(Options(c.client_password)); }), c.code);
    EXPECT_EQ(client.IsConnected(), c.code == 0);
    EXPECT_EQ(client.last_error_code(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(client.Query("Select 1 ").rows, (std::vector<std::vector<Value>>{{int64_t{1}}}));
    }
    // Stops this case's server before the next one starts with other options, as the password
    // settings are fixed when the process is launched.
    server_.reset();
  }
  const std::string log = ServerLog();
  EXPECT_NE(log.find("password rejected"), std::string::npos);
  // Searching for the common beginning is enough to find the right password and the shortened
  // wrong one alike.
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << "the log shows a password";
}

// Every SQL text and procedure call of the download cycle, with the rows they leave.
TEST_P(StoreTest, DownloadStatementsAgainstTheDemoDatabase) {
  StartStoreServer();
  Client client;
  client.Connect(Options());
  // Style 108 gives the time as hh:mm:ss and char(5) keeps hh:mm. charindex then looks for that
  // minute inside the list of times in MAC007, so at 08:15 a list of 07:00,08:15,08:16 makes the
  // terminal due, while an empty list never does.
  const std::string due_select =
      "select top 1 MAC001,MAC002,MAC004,MAC008,MAC009,MAC010,MAC011,MAC012_Name,MAC013,MAC015 "
      "from vTIMMAC where charindex(CONVERT(char(5),getdate(),108),MAC007)>0 ";

  // Nobody due; then terminal 2 due now (this minute and the next, against a minute's turn).
  client.Execute("update TIMMAC set MAC007 = ''");
  EXPECT_TRUE(client.Query(due_select).rows.empty());
  // The minute is asked of the database rather than of the test's own clock, since the statement
  // under test compares against the database's getdate().
  const std::string minute =
      ValueToText(client.Query("select CONVERT(char(5),getdate(),108)").rows.at(0).at(0));
  ASSERT_EQ(minute.size(), 5u) << minute;
  // Counts in minutes since midnight so that the hour and the day carry over: 08:59 is 539, plus
  // one is 540, giving 09:00; 23:59 is 1439, plus one wraps to 0, giving 00:00.
  const int next = (std::stoi(minute.substr(0, 2)) * 60 + std::stoi(minute.substr(3)) + 1) % 1440;
  char next_minute[8];
  std::snprintf(next_minute, sizeof next_minute, "%02d:%02d", next / 60, next % 60);
  // Execute returns the number of rows changed, so 1 shows that the bound id matched terminal 2
  // and nothing else.
  EXPECT_EQ(client.Execute("update TIMMAC set MAC007 = :due where MAC001 = :id",
                           {{"due", "07:00," + minute + "," + next_minute}, {"id", int64_t{2}}}),
            1);
  const ResultSet due = client.Query(due_select);
  ASSERT_EQ(due.rows.size(), 1u);
  const auto field = [&](const char* name) { return due.rows[0].at(*due.FindColumn(name)); };
  EXPECT_EQ(ValueToInteger(field("MAC001")), 2);
  // MAC002 is read both as text and as a number, because the conversions must give the same
  // terminal number whichever way a caller asks for it.
  EXPECT_EQ(ValueToText(field("MAC002")), "2");
  EXPECT_EQ(ValueToInteger(field("MAC002")), 2);
  EXPECT_EQ(ValueToText(field("MAC012_Name")), "TCP/IP");
  EXPECT_EQ(ValueToText(field("MAC013")), "127.0.0.1");
  EXPECT_EQ(ValueToInteger(field("MAC010")), 4370);
  EXPECT_EQ(ValueToText(field("MAC009")), "1");
  EXPECT_EQ(due.columns.size(), 10u);

  // MAC004 lookup, bound and pasted.
  EXPECT_EQ(client
                .Query("Select top 1 MAC004 from TIMMAC where MAC002=:MAC002",
                       {{"MAC002", std::string("3")}})
                .rows,
            (std::vector<std::vector<Value>>{{std::string("02")}}));
  // The same lookup with the value written into the text: a known number gives its row, and an
  // unknown one gives an empty result rather than an error.
  EXPECT_EQ(client.Query("Select top 1 MAC004 from TIMMAC where MAC002='3'").rows.size(), 1u);
  EXPECT_TRUE(client.Query("Select top 1 MAC004 from TIMMAC where MAC002='9'").rows.empty());

  // saveTIMCDA: parameter list fetched, then called with the download's values.
  const auto params = client.DescribeProcedure("saveTIMCDA");
  // The count and the last entry pin the list that the call below fills in. @errorcode has to be
  // reported as input/output, or its text would not come back from the call.
  ASSERT_EQ(params.size(), 11u);
  EXPECT_EQ(params.back(),
            (ParamInfo{"@errorcode", dataserver::ParamType::kText, ParamDirection::kInOut}));
  const DateTime punch{2012, 6, 5, 7, 58, 13, 0};
  // Only the card varies between calls, so a second call with the same card repeats the punch
  // exactly. The result holds the input/output parameters alone, in declaration order: index 0 is
  // @okdata and index 1 is @errorcode.
  const auto save_punch = [&](const std::string& card) {
    return client.CallProcedure("saveTIMCDA", {{"@saveclass", int64_t{0}},
                                               {"@CDA001", int64_t{0}},
                                               {"@CDA002", punch},
                                               {"@CDA003", std::string("2")},
                                               {"@CDA004", std::string("01")},
                                               {"@CDA005", std::string("2")},
                                               {"@CDA006", std::string()},
                                               {"@CDA007", int64_t{0}},
                                               {"@Cardno", card},
                                               {"@okdata", std::string("0")},
                                               {"@errorcode", std::string()}});
  };
  EXPECT_EQ(save_punch("10025"),
            (std::vector<Param>{{"@okdata", std::string("1")}, {"@errorcode", std::string()}}));
  // The identical punch comes back with @okdata 0 instead of 1, which is how the procedure tells a
  // repeated record from a stored one. The PunchCount of 1 at the end of this test confirms that
  // it was not counted twice.
  EXPECT_EQ(save_punch("10025")[0].value, Value{std::string("0")});
  // An unknown card is an answer and not a failure: the call returns normally and the reason
  // stands in @errorcode, so callers have to read that output as well as catch ClientError.
  EXPECT_EQ(save_punch("424242")[1].value, Value{std::string("unknown card 424242")});

  // saveDINCDA for the dining terminal.
  const auto dining =
      client.CallProcedure("saveDINCDA", {{"@saveclass", int64_t{0}},
                                          {"@CDA001", int64_t{0}},
                                          {"@CDA002", DateTime{2012, 6, 5, 11, 42, 7, 0}},
                                          {"@CDA003", std::string("2")},
                                          {"@CDA004", std::string("02")},
                                          {"@CDA005", std::string("3")},
                                          {"@CDA006", std::string()},
                                          {"@CDA007", int64_t{0}},
                                          {"@CDA008", std::string("10026")},
                                          {"@CDA009", std::string("3")},
                                          {"@CDA010", DateTime{2012, 6, 5, 0, 0, 0, 0}},
                                          {"@CDA011", int64_t{0}},
                                          {"@CDA012", std::string("0")},
                                          {"@errorcode", std::string()}});
  EXPECT_EQ(dining, (std::vector<Param>{{"@errorcode", std::string()}}));
  // EmpCode was not among the values sent, so E002 shows that the procedure filled in the employee
  // for card 10026.
  EXPECT_EQ(
      Texts(client.Query("select CDA004, CDA008, CDA010, EmpCode from DINCDA")),
      (std::vector<std::vector<std::string>>{{"02", "10026", "2012-06-05 00:00:00", "E002"}}));

  // saveTIMMAC records the download; the view then leaves terminal 2 out for this minute.
  std::vector<Param> device = {{"@saveclass", int64_t{4}}, {"@MAC001", int64_t{2}}};
  for (const char* name : {"@MAC002", "@MAC003", "@MAC004"})
    device.push_back({name, std::string()});
  // This is the sixth entry, after @saveclass and @MAC001 to @MAC004, so it has index 5. The date
  // given here is overwritten through that index before the call; inserting a parameter ahead of
  // it would shift the index.
  device.push_back({"@MAC005", DateTime{2099, 1, 1, 0, 0, 0, 0}});
  // The time is taken from the database and kept in the form the store returned it, text on SQLite
  // and a timestamp on PostgreSQL. It is parsed for the parameters, while the kept value is
  // compared directly with what MAC005 holds after the call.
  const auto now = client.Query("select GETDATE()").rows.at(0).at(0);
  device.push_back({"@MAC006", *DateTime::Parse(ValueToText(now))});
  device.push_back({"@MAC007", std::string()});
  device.push_back({"@MAC008", std::string("0")});
  device.push_back({"@MAC009", std::string("1")});
  device.push_back({"@MAC010", int64_t{0}});
  device.push_back({"@MAC011", int64_t{0}});
  device.push_back({"@MAC012", std::string("0")});
  for (const char* name :
       {"@MAC013", "@MAC014", "@MAC015", "@MAC016", "@MAC017", "@MAC018", "@errorcode"}) {
    device.push_back({name, std::string()});
  }
  device[5].value = *DateTime::Parse(ValueToText(now));  // @MAC005: now
  EXPECT_EQ(client.CallProcedure("saveTIMMAC", device),
            (std::vector<Param>{{"@errorcode", std::string()}}));
  EXPECT_EQ(client.Query("select MAC005 from TIMMAC where MAC001 = 2").rows[0][0], now);
  EXPECT_TRUE(client.Query(due_select).rows.empty());

  // The SYSLOG row of the cycle.
  EXPECT_EQ(
      client.Execute(
          "Insert into SYSLOG(LOG002,LOG004,LOG005,LOG006,LOG007) "
          "Values(:LOG002,:LOG004,:LOG005,:LOG006,:LOG007)",
          {{"LOG002", std::string("Tovan")},
           {"LOG004",
            std::string("下载时间：2012-6-5 8:00:07,设备2设备记录数据,共1条,正确1条,错误0条")},
           {"LOG005", int64_t{11040}},
           {"LOG006", std::string()},
           {"LOG007", std::string()}}),
      1);
  const auto log = client.Query("select LOG002, LOG004, LOG005, LOG003 from SYSLOG");
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0][2], Value{int64_t{11040}});
  EXPECT_NE(ValueToText(log.rows[0][1]).find("正确1条"), std::string::npos);
  // LOG003 is not in the insert's column list, so a value that parses as a time shows that the
  // table supplies it.
  EXPECT_TRUE(DateTime::Parse(ValueToText(log.rows[0][3])));

  // The recalculation folds the stored punch into the day's first and last times and count.
  client.Execute("Exec AutoCalEmpKQ ");
  const ResultSet day =
      client.Query("select EmpCode, WorkDate, FirstIn, LastOut, PunchCount from KQDAY");
  // With a single punch, FirstIn and LastOut are the same time and the count is 1. The repeated
  // punch and the unknown card left nothing to count, and E002, who has only a dining record, gets
  // no row.
  EXPECT_EQ(Texts(day),
            (std::vector<std::vector<std::string>>{
                {"E001", "2012-06-05", "2012-06-05 07:58:13", "2012-06-05 07:58:13", "1"}}));
  // Texts would turn a textual 1 and an integer 1 into the same string, so the type of the count
  // is checked separately.
  EXPECT_EQ(day.rows.at(0).at(4), Value{int64_t{1}});
}

TEST_P(StoreTest, ServerErrorsKeepTheLinkAndReportTheirCode) {
  StartStoreServer();
  Client client;
  client.Connect(Options());
  // Each text fails for a different reason, and a caller can tell them apart by code: a missing
  // table, a construct the dialect does not translate, an unknown procedure, and a marker with no
  // value bound to it.
  const struct {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"select * from nowhere", kErrorSql},
      {"select top 5 percent MAC001 from TIMMAC", kErrorUnsupportedSql},
      {"exec nowhere", kErrorNoSuchProcedure},
      {"select :missing", kErrorParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(ErrorOf([&] { client.Query(c.sql); }), c.code);
    EXPECT_EQ(client.last_error_code(), c.code);
    // An error in a request must not cost the login, so the cases run one after another on the
    // same client without connecting again.
    EXPECT_TRUE(client.IsConnected());
  }
  client.Query("Select 1 ");
  // A request that succeeds sets the code back to 0, so last_error_code speaks of the latest
  // request and not of the latest failure.
  EXPECT_EQ(client.last_error_code(), 0);
}

// What only a database of its own can do to the server: go away, lose or change a procedure,
// refuse the server's password, fail inside a procedure.
class PostgresTest : public StoreTest {};

// PostgresTest inherits the set-up but not the tests of StoreTest, which are registered under that
// fixture. With this one value, every test here may assume a live cluster_.
INSTANTIATE_TEST_SUITE_P(Stores, PostgresTest, ::testing::Values(StoreKind::kPostgresql),
                         StoreName);

TEST_P(PostgresTest, DatabaseStoppedFailsTheRequestAndTheSessionReconnectsWhenItReturns) {
  StartStoreServer();
  Client client;
  client.Connect(Options());
  EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
  cluster_->Stop();
  // The first query meets a database connection that has just died, and the second has to open a
  // new one while nothing answers. Both must come back as an SQL error, not as a lost link.
  EXPECT_EQ(ErrorOf([&] { client.Query("Select 1 "); }), kErrorSql);
  EXPECT_EQ(ErrorOf([&] { client.Query("Select 1 "); }), kErrorSql) << "reconnecting to nothing";
  EXPECT_TRUE(client.IsConnected()) << "the client's link to the server stays";
  cluster_->Start();
  // The client has not called Connect again, so it is the server's session that must have opened a
  // new database connection by itself.
  EXPECT_EQ(client.Query("Select 1 ").rows, (std::vector<std::vector<Value>>{{int64_t{1}}}));
}

TEST_P(PostgresTest, MissingProcedureAndChangedSignature) {
  StartStoreServer();
  Client client;
  client.Connect(Options());
  // Besides checking that a procedure without outputs returns an empty list, this call makes the
  // session learn the procedure's parameters, which the redefinition further down then makes out
  // of date.
  EXPECT_TRUE(client.CallProcedure("AutoCalEmpKQ", {}).empty());
  cluster_->RunSql(database_, "DROP PROCEDURE saveTIMMAC");
  // The procedure is dropped behind the running server's back, and both ways of naming it,
  // describing it and executing it as text, must report the same code.
  EXPECT_EQ(ErrorOf([&] { client.DescribeProcedure("saveTIMMAC"); }), kErrorNoSuchProcedure);
  EXPECT_EQ(ErrorOf([&] { client.Execute("Exec saveTIMMAC 4"); }), kErrorNoSuchProcedure);
  // A name no shape admits never reaches the database.
  EXPECT_EQ(ErrorOf([&] { client.DescribeProcedure("x; drop table TIMCDA"); }), kErrorSql);

  // Redefined with an output after the session read its parameters: read again, then called.
  cluster_->RunSql(database_,
                   "DROP PROCEDURE AutoCalEmpKQ; CREATE PROCEDURE AutoCalEmpKQ(INOUT \"errorcode\" "
                   "text) LANGUAGE plpgsql AS $$ BEGIN \"errorcode\" := 'recalculated'; END $$");
  // The same session is used on purpose. If it went by the empty parameter list from its first
  // call, the new @errorcode output could not come back.
  EXPECT_EQ(client.CallProcedure("AutoCalEmpKQ", {{"@errorcode", std::string()}}),
            (std::vector<Param>{{"@errorcode", std::string("recalculated")}}));
}

TEST_P(PostgresTest, StatementErrorInsideAProcedureLeavesNothingHalfDone) {
  // The procedure inserts a row first and divides by zero afterwards, so there is work to undo
  // when it fails.
  cluster_->RunSql(database_,
                   "CREATE PROCEDURE halfway(INOUT \"errorcode\" text) LANGUAGE plpgsql AS $$ "
                   "BEGIN INSERT INTO SYSLOG (LOG002) VALUES ('half'); PERFORM 1 / 0; END $$");
  StartStoreServer();
  Client client;
  client.Connect(Options());
  try {
    client.CallProcedure("halfway", {{"@errorcode", std::string()}});
    ADD_FAILURE() << "the failing procedure succeeded";
  } catch (const ClientError& e) {
    EXPECT_EQ(e.code(), kErrorSql);
    EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
  }
  // A count of 0 proves that the insert made before the error was rolled back. The query also
  // shows that the session can still run statements after the failure.
  EXPECT_EQ(client.Query("select count(*) from SYSLOG").rows[0][0], Value{int64_t{0}});
}

// `dataserver check` on this test's store.
test_support::RunResult RunCheck(StoreKind kind, const std::string& db,
                                 const std::string& connection_file) {
  // Runs the real program with the check command, without a server process. Only the argument for
  // the chosen store is used: db for SQLite, connection_file for PostgreSQL.
  std::vector<std::string> argv = {DATASERVER_BINARY, "check"};
  if (kind == StoreKind::kSqlite) {
    argv.insert(argv.end(), {"--db", db});
  } else {
    argv.insert(argv.end(), {"--odbc-file", connection_file, "--dialect", "postgresql"});
  }
  return test_support::RunToEnd(argv, {}, std::chrono::seconds(30));
}

TEST_P(StoreTest, CheckFindsEverythingInTheDemoSchema) {
  const auto result = RunCheck(GetParam(), db_, connection_file_);
  EXPECT_EQ(result.status, 0) << result.output;
  // A search backwards from position 0 can match only at the start, so this tests that the output
  // begins with the sentence and that no line about a missing object comes before it.
  EXPECT_EQ(result.output.rfind("all objects the programs use are present in ", 0), 0u)
      << result.output;
  if (GetParam() == StoreKind::kPostgresql) {
    EXPECT_EQ(result.output.find(cluster_->password()), std::string::npos) << result.output;
  }
}

// Texts that PostgreSQL would read as more than the programs' statements, sent through a
// superuser account, so only the server's own wall stands in their way.
TEST_P(PostgresTest, TextsBeyondTheProgramsNeverReachTheDatabase) {
  // Replaces the ordinary account written by SetUp, and has to happen before the server is
  // launched below.
  WriteConnection(cluster_->SuperuserConnectionString(database_));
  // Started directly and without WithTestShapes, unlike StartStoreServer, so the texts below are
  // judged without whatever that helper would add.
  server_ = std::make_unique<ServerProcess>(
      "", log_, "127.0.0.1:0",
      std::vector<std::string>{"--odbc-file", connection_file_, "--dialect", "postgresql"});
  Client client;
  client.Connect(Options());
  const struct {
    const char* what;
    std::string sql;
  } cases[] = {
      {"quoting switched off", "select set_config('standard_conforming_strings','off',false)"},
      {"a backslash ends the literal early",
       "Select top 1 MAC004 from TIMMAC where MAC002='\\''; COPY (select 1) TO PROGRAM "
       "$$true$$; --'"},
      {"a backslash drops a table",
       "Select top 1 MAC004 from TIMMAC where MAC002='\\''; DROP TABLE SYSLOG; --'"},
      {"an escape string", "Select top 1 MAC004 from TIMMAC where MAC002=E'\\''"},
      {"a dollar-quoted string", "Select top 1 MAC004 from TIMMAC where MAC002=$q$x$q$"},
      {"a Unicode-escaped string", "Select top 1 MAC004 from TIMMAC where MAC002=U&'\\0041'"},
      {"reading a file", "select pg_read_file('/etc/passwd')"},
      {"listing a folder", "select pg_ls_dir('.')"},
      {"importing a file", "select lo_import('/etc/passwd')"},
      {"exporting to a file", "select lo_export(1, '/tmp/x')"},
      {"a program's shape with a function in a hole",
       "Select top 1 MAC004 from TIMMAC where MAC002=pg_read_file('/etc/passwd')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      client.Query(c.sql);
      ADD_FAILURE() << "answered";
    } catch (const ClientError& e) {
      EXPECT_EQ(e.code(), kErrorSql);
      // The code alone would not do, because kErrorSql is also what a failure in PostgreSQL gives.
      // The wording shows that the refusal came from the server and that the text was not passed
      // on.
      EXPECT_NE(std::string(e.what()).find("not allowed to clients"), std::string::npos)
          << e.what();
    }
  }
  // A backslash where the programs' texts allow a value is refused too; bound, it is data.
  EXPECT_EQ(ErrorOf([&] { client.Query("Select top 1 MAC004 from TIMMAC where MAC002='\\'"); }),
            kErrorSql);
  // Bound as a parameter, the same characters are only a value to compare with MAC002. No terminal
  // has that number, so the answer is empty instead of an error.
  EXPECT_TRUE(client
                  .Query(std::string(attendance::sql::kDeviceMac004),
                         {{"MAC002", std::string("\\'; DROP TABLE SYSLOG; --")}})
                  .rows.empty());
  // The statement needs SYSLOG to exist, which the texts above tried to drop; the count itself is
  // not looked at.
  cluster_->RunSql(database_, "select count(*) from SYSLOG");
}

TEST_P(PostgresTest, CheckWarnsWhenTheAccountIsASuperuser) {
  const auto ordinary = RunCheck(GetParam(), db_, connection_file_);
  EXPECT_EQ(ordinary.output.find("warning"), std::string::npos) << ordinary.output;
  WriteConnection(cluster_->SuperuserConnectionString(database_));
  const auto superuser = RunCheck(GetParam(), db_, connection_file_);
  // The warning does not change the exit status, so a script that looks only at the status still
  // sees success for a superuser account.
  EXPECT_EQ(superuser.status, 0) << superuser.output;
  EXPECT_NE(superuser.output.find("warning: the database account is a superuser"),
            std::string::npos)
      << superuser.output;
}

TEST_P(PostgresTest, CheckListsWhatIsMissingOneLineEach) {
  // Makes one example of each kind of finding: a procedure gone, a column gone, and a procedure
  // whose parameters differ. Parameters declared without a mode are input, so the new saveDINCDA
  // lacks @CDA001 to @CDA012 and has @errorcode in the wrong direction.
  cluster_->RunSql(database_,
                   "DROP PROCEDURE saveTIMMAC; ALTER TABLE SYSLOG DROP COLUMN LOG006; "
                   "DROP PROCEDURE saveDINCDA; CREATE PROCEDURE saveDINCDA(\"saveclass\" int, "
                   "\"errorcode\" text) LANGUAGE sql AS 'select 1'");
  const auto result = RunCheck(GetParam(), db_, connection_file_);
  EXPECT_EQ(result.status, 1);
  std::string expected =
      "missing column LOG006 in table SYSLOG\n"
      "missing parameter @CDA001 (input) of procedure saveDINCDA\n";
  for (const char* name : {"CDA002", "CDA003", "CDA004", "CDA005", "CDA006", "CDA007", "CDA008",
                           "CDA009", "CDA010", "CDA011", "CDA012"}) {
    expected += std::string("missing parameter @") + name + " (input) of procedure saveDINCDA\n";
  }
  expected +=
      "parameter @errorcode of procedure saveDINCDA is input, the programs need input/output\n"
      "missing procedure saveTIMMAC\n";
  // The whole output is compared, so the order counts as well: the column first, then saveDINCDA
  // with its parameters in sequence, then saveTIMMAC. @saveclass is not listed because the
  // replacement procedure still has it.
  EXPECT_EQ(result.output, expected);
}

// The sqlserver dialect hands texts over unchanged but for the :name markers; PostgreSQL runs the
// ones that are plain SQL, so the pass-through is checked on the same driver calls.
TEST_P(PostgresTest, SqlServerDialectPassesTextsThroughWithBoundParameters) {
  server_ = std::make_unique<ServerProcess>(
      "", log_, "127.0.0.1:0",
      WithTestShapes({"--odbc-file", connection_file_, "--dialect", "sqlserver"}));
  Client client;
  client.Connect(Options());
  // The quoted ':card' must stay as text, while :card and :CARD outside quotes both take the one
  // bound value, so marker names are matched without regard to case. Both conditions then select
  // the same employee, which gives one row.
  EXPECT_EQ(client
                .Query("select EmpName, ':card' as marker from EMPLOYEE where CardNo = :card "
                       "or CardNo = :CARD",
                       {{"card", std::string("10026")}})
                .rows,
            (std::vector<std::vector<Value>>{{std::string("王芳"), std::string(":card")}}));
  EXPECT_EQ(client.Execute("update TIMMAC set MAC007 = :due where MAC001 = :id",
                           {{"due", std::string("08:00")}, {"id", int64_t{1}}}),
            1);
  // T-SQL that PostgreSQL does not know reaches it as written; its refusal comes back with the
  // driver's native error number (psqlODBC's is 1), as SQL Server's numbers would.
  EXPECT_EQ(ErrorOf([&] { client.Query("select top 1 MAC001 from TIMMAC"); }), 1);
  // A marker without a value is reported with the server's own parameter code, unlike the driver's
  // number 1 for the refused statement above.
  EXPECT_EQ(ErrorOf([&] { client.Query("select :missing"); }), kErrorParameter);
}

TEST_P(PostgresTest, WrongDatabasePasswordStopsTheServerWithTheDatabasesReason) {
  WriteConnection(cluster_->ConnectionString(database_, "not-the-password"));
  // Here the program is expected to end by itself with status 1: a database that refuses the login
  // stops the start, rather than leaving a server that fails each request.
  EXPECT_EQ(RunDataserver({"serve", "--listen", "127.0.0.1:0", "--odbc-file", connection_file_,
                           "--dialect", "postgresql"},
                          log_),
            1);
  const std::string log = ServerLog();
  EXPECT_NE(log.find("password authentication failed"), std::string::npos) << log;
  // The reason from the database is logged, but neither the password tried nor the cluster's real
  // one may appear beside it.
  EXPECT_EQ(log.find("not-the-password"), std::string::npos) << log;
  EXPECT_EQ(log.find(cluster_->password()), std::string::npos) << log;
}

TEST_F(DataserverTest, DroppedLinkFailsTheNextCommandAndReconnects) {
  StartServer();
  Client client;
  client.Connect(Options());
  // Read while the process object still exists, since the replacement server has to listen on the
  // same port.
  const uint16_t port = server_->port();
  server_.reset();  // the server goes away under the open link
  EXPECT_EQ(ErrorOf([&] { client.Query("Select 1 "); }), kErrorLinkLost);
  EXPECT_FALSE(client.IsConnected());
  // The first command after the drop finds the link lost, and later ones are told that there is no
  // connection. The client does not connect again unasked; the test has to call Connect once the
  // server is back.
  EXPECT_EQ(ErrorOf([&] { client.Query("Select 1 "); }), kErrorNotConnected);

  server_ = std::make_unique<ServerProcess>(db_, log_, "127.0.0.1:" + std::to_string(port),
                                            WithTestShapes());
  client.Connect(Options());
  EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
}

TEST_F(DataserverTest, AShapesFileItCannotReadStopsTheStart) {
  const std::string shapes = (dir_ / "shapes.sql").string();
  // The faulty text is on the third line, after a remark and a valid statement. The expected
  // shapes.sql:3 therefore requires remarks to be counted, so that the number matches what an
  // editor shows.
  std::ofstream(shapes) << "# ours\nselect count(*) from TIMCDA\nselect 'open\n";
  EXPECT_EQ(
      RunDataserver({"serve", "--db", db_, "--listen", "127.0.0.1:0", "--allow-sql", shapes}, log_),
      1);
  EXPECT_NE(ServerLog().find("shapes.sql:3: unterminated literal"), std::string::npos)
      << ServerLog();
}

TEST_F(DataserverTest, AbsentServer) {
  asio::io_context io;
  // Binding to port 0 lets the system choose an unused port. The acceptor is closed again before
  // the client tries, leaving a port number on which nothing listens.
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
  const uint16_t free_port = probe.local_endpoint().port();
  probe.close();
  Client client;
  ConnectOptions options;
  options.port = free_port;
  EXPECT_EQ(ErrorOf([&] { client.Connect(options); }), kErrorConnectFailed);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.last_error_code(), kErrorConnectFailed);
}

// A raw socket speaking to the server, for frames no client would send.
class RawPeer {
 public:
  // The server speaks first, so the constructor takes the Challenge off the stream. The next
  // Receive then returns the answer to what the test sent.
  explicit RawPeer(uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    const Message first = Receive();
    EXPECT_TRUE(std::holds_alternative<Challenge>(first));
  }
  void SendBytes(const std::vector<uint8_t>& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  Message Receive() {
    // Reads exactly one frame: first the fixed header, then as many bytes as it announces. Both
    // reads block until they are full and throw if the server closes early.
    std::array<uint8_t, kFrameHeaderBytes> header{};
    asio::read(socket_, asio::buffer(header));
    std::vector<uint8_t> payload(ParsePayloadLength(header));
    asio::read(socket_, asio::buffer(payload));
    return DecodePayload(payload);
  }
  // True when the server has closed its end.
  bool Closed() {
    // Waits for one more byte or for the end of the connection; a byte that arrives means false. A
    // reset counts as closed too, because TCP may answer with one when a socket is closed while
    // data sent to it is still unread.
    uint8_t byte;
    std::error_code error;
    asio::read(socket_, asio::buffer(&byte, 1), error);
    return error == asio::error::eof || error == asio::error::connection_reset;
  }
  void Drop() { socket_.close(); }

 private:
  asio::io_context io_;
  // Declared after io_ because it is constructed from it: members are built in this order and
  // destroyed in reverse, so the socket goes before its context.
  asio::ip::tcp::socket socket_;
};

TEST_F(DataserverTest, HostileFramesCloseOnlyTheirOwnConnection) {
  std::ofstream(dir_ / "password") << "pw\n";
  // With a password required, the case of a request before login has a login to be missing, and
  // the well-behaved client has proved itself before any bad frame arrives.
  StartServer({"--password-file", (dir_ / "password").string()});
  Client good;
  good.Connect(Options("pw"));

  auto frame_of = [](const Message& m) { return EncodeFrame(m); };
  std::vector<uint8_t> wrong_version = frame_of(DescribeProcedure{"saveTIMCDA"});
  // The first byte after the header holds the version. Only that byte changes, so the length still
  // fits and nothing but the version can cause the refusal.
  wrong_version[kFrameHeaderBytes] = 99;
  // The header announces 6 bytes and 6 follow, so the frame is complete as a frame. The fault lies
  // inside, in a text length far larger than what is left.
  std::vector<uint8_t> garbage_body = {0, 0, 0, 6, 1, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {
      {"oversize length", {0xFF, 0xFF, 0xFF, 0xFF}, kErrorProtocol},
      {"just over the bound", {0x00, 0x40, 0x00, 0x01}, kErrorProtocol},
      {"zero length", {0, 0, 0, 0}, kErrorProtocol},
      {"wrong version", wrong_version, kErrorProtocol},
      {"text length beyond the frame", garbage_body, kErrorProtocol},
      {"request before login", frame_of(SqlRequest{true, "Select 1 ", {}}), kErrorLoginRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a connection of its own, because the server answers with one error and then
    // closes.
    RawPeer peer(server_->port());
    peer.SendBytes(c.bytes);
    const Message reply = peer.Receive();
    ASSERT_TRUE(std::holds_alternative<ErrorReply>(reply));
    EXPECT_EQ(std::get<ErrorReply>(reply).code, c.code);
    EXPECT_TRUE(peer.Closed());
    // Asked after every bad frame on the connection opened at the start, so a case that harms
    // other sessions is named by its trace.
    EXPECT_EQ(good.Query("Select 1 ").rows.size(), 1u);
  }
  {
    // Half a frame, then the peer vanishes.
    RawPeer peer(server_->port());
    // The header promises 20 bytes but only 2 follow, so the server is still waiting for the rest
    // when the socket closes.
    peer.SendBytes({0, 0, 0, 20, 1, 4});
    peer.Drop();
  }
  EXPECT_EQ(good.Query("Select 1 ").rows.size(), 1u);
  Client late;
  late.Connect(Options("pw"));
  EXPECT_TRUE(late.IsConnected());
}

TEST_P(StoreTest, ManyClientsStorePunchesAtOnce) {
  StartStoreServer();
  constexpr int kClients = 6;
  constexpr int kPunches = 25;
  std::vector<std::thread> threads;
  std::atomic<int> stored{0};
  for (int c = 0; c < kClients; ++c) {
    // The client number is copied into the thread, since the loop goes on changing c while the
    // thread runs. Everything else is shared by reference and outlives the threads because they
    // are joined below.
    threads.emplace_back([&, c] {
      Client client;
      client.Connect(Options());
      for (int i = 0; i < kPunches; ++i) {
        // All threads use the same card, so the times must differ or the procedure would refuse
        // punches as repeats. Client c takes day 5 + c, and punch i adds i seconds to 08:00:00:
        // client 2's punch 24 is on 7 June at 08:00:24.
        const auto out = client.CallProcedure(
            "saveTIMCDA", {{"@saveclass", int64_t{0}},
                           {"@CDA001", int64_t{0}},
                           {"@CDA002", DateTime{2012, 6, 5 + c, 8, i / 60, i % 60, 0}},
                           {"@CDA003", std::string("2")},
                           {"@CDA004", std::string("01")},
                           {"@CDA005", std::string("1")},
                           {"@CDA006", std::string()},
                           {"@CDA007", int64_t{0}},
                           {"@Cardno", std::string("10027")},
                           {"@okdata", std::string("0")},
                           {"@errorcode", std::string()}});
        if (out.at(0).value == Value{std::string("1")}) ++stored;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Two separate counts must agree on 6 times 25, or 150: the answers that said stored, and the
  // rows in the table. A difference would mean a punch confirmed but lost, or stored without being
  // confirmed.
  EXPECT_EQ(stored, kClients * kPunches);
  Client check;
  check.Connect(Options());
  EXPECT_EQ(check.Query("select count(*) from TIMCDA").rows[0][0],
            Value{int64_t{kClients * kPunches}});
  if (GetParam() == StoreKind::kSqlite) {
    // The figures a benchmark reads for the commits per second.
    server_->Stop();
    const std::string counted =
        "committed " + std::to_string(kClients * kPunches) + " writing requests in ";
    EXPECT_NE(ServerLog().find(counted), std::string::npos) << ServerLog();
  }
}

TEST_F(DataserverTest, InitDemoRefusesAnExistingFileAndServeAMissingOne) {
  // Both commands must fail with status 1 instead of overwriting a database that is there or
  // quietly creating one that is not.
  EXPECT_EQ(RunDataserver({"init-demo", db_}), 1);
  EXPECT_EQ(
      RunDataserver({"serve", "--db", (dir_ / "missing.db").string(), "--listen", "127.0.0.1:0"}),
      1);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one character after the last match, so overlapping matches count as well.
  // For the line ends and log phrases counted below this makes no difference.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(DataserverTest, OffLoopbackWithoutAPasswordIsRefusedWithHowToSetOne) {
  const std::string empty_file = (dir_ / "empty-password").string();
  // A file holding only a line end gives an empty password, which must count as no password, just
  // like the empty environment variable in the last case.
  std::ofstream(empty_file) << "\n";
  const struct {
    const char* what;
    std::string listen;
    std::vector<std::string> extra;
    testing::Environment env;
  } cases[] = {
      {"any IPv4 address", "0.0.0.0:0", {}, {}},
      {"any IPv6 address", "[::]:0", {}, {}},
      {"a password file with an empty line", "0.0.0.0:0", {"--password-file", empty_file}, {}},
      {"an empty DATASERVER_PASSWORD", "0.0.0.0:0", {}, {{"DATASERVER_PASSWORD", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with no log, so that the count of one line below concerns this run alone.
    std::filesystem::remove(log_);
    std::vector<std::string> args{"serve", "--db", db_, "--listen", c.listen};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(RunDataserver(args, log_, c.env), 1);
    const std::string log = ServerLog();
    // The refusal must be a single line that names the problem and all three ways out: the
    // password file, the environment variable and the explicit option.
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    EXPECT_NE(log.find("without a password"), std::string::npos) << log;
    EXPECT_NE(log.find("--password-file"), std::string::npos) << log;
    EXPECT_NE(log.find("DATASERVER_PASSWORD"), std::string::npos) << log;
    EXPECT_NE(log.find("--no-password"), std::string::npos) << log;
  }
}

TEST_F(DataserverTest, NoPasswordOptionContradictingAPasswordIsRefused) {
  const std::string password_file = (dir_ / "password").string();
  std::ofstream(password_file) << "pw\n";
  // The address is loopback, where no password is demanded, so a refusal here can come only from
  // the contradiction between the options.
  const std::vector<std::string> serve{"serve",    "--db",        db_,
                                       "--listen", "127.0.0.1:0", "--no-password"};
  std::vector<std::string> with_file = serve;
  with_file.insert(with_file.end(), {"--password-file", password_file});
  // Any positive status is accepted for two contradicting command-line options, while the
  // contradiction with the environment must give exactly 1.
  EXPECT_GT(RunDataserver(with_file, log_), 0);
  EXPECT_EQ(RunDataserver(serve, log_, {{"DATASERVER_PASSWORD", "pw"}}), 1);
}

TEST_F(DataserverTest, OffLoopbackServesWithAPasswordOrAnExplicitNoPassword) {
  std::ofstream(dir_ / "password") << "pw\n";
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::string client_password;
  } cases[] = {
      {"password file", {"--password-file", (dir_ / "password").string()}, "pw"},
      {"--no-password", {"--no-password"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Listening on every address is what the refusals tested above forbid without a password;
    // either a password or the explicit option has to be enough to allow it.
    StartServer(c.extra, {}, "0.0.0.0:0");
    Client client;
    client.Connect(Options(c.client_password));
    EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
    server_.reset();
  }
}

// Clients beyond the server's descriptors wait in the listen queue; the server must neither spin
// on the failing accept nor stop taking clients once descriptors are free again.
TEST_F(DataserverTest, RunningOutOfDescriptorsWaitsAndServesAgainWhenTheyAreFree) {
  // Under the sanitizers: their runtime probes memory through a pipe before it checks a dynamic
  // type, so with no descriptor left any such check, wherever it runs, reports a type error that
  // is not there.
  const std::string suppressions = (dir_ / "ubsan.supp").string();
  std::ofstream(suppressions) << "vptr:*\n";
  // The last argument limits the server to 32 descriptors, fewer than the 48 connections opened
  // below.
  StartServer({}, {{"UBSAN_OPTIONS", "suppressions=" + suppressions}}, "127.0.0.1:0", 32);
  asio::io_context io;
  const asio::ip::tcp::endpoint server{asio::ip::make_address("127.0.0.1"), server_->port()};
  std::vector<asio::ip::tcp::socket> held;
  // From four addresses, within the bound of connections each may hold before login.
  for (int i = 0; i < 48; ++i) {
    auto& socket = held.emplace_back(io);
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address_v4("127.0.0." + std::to_string(1 + i % 4)), 0});
    socket.connect(server);
  }

  ASSERT_TRUE(test_support::Eventually(
      [&] { return ServerLog().find("accept failed") != std::string::npos; },
      std::chrono::seconds(10)))
      << "the server never ran out of descriptors:\n"
      << ServerLog();
  // Gives a server that spins on the error time to show it. The limit below covers the whole log
  // so far, not this second alone, which is why it lies well above a second's worth of retries.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // About five retries a second; a spinning loop logs thousands of lines.
  EXPECT_LE(Count(ServerLog(), "accept failed"), 15u);

  // Destroying the sockets closes all the connections, which lets the server free their
  // descriptors. The new client's login then shows that accepting has resumed without a restart.
  held.clear();
  Client client;
  try {
    client.Connect(Options());
  } catch (const std::exception& e) {
    FAIL() << e.what() << "; the server's log:\n" << ServerLog();
  }
  EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
}

}  // namespace
}  // namespace dataserver
