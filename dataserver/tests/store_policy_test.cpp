// What client statements may do on the SQLite store, and the time limit of a request.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "dataserver/store/demo_database.h"
#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/request_runner.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

class StorePolicy : public ::testing::Test {
 protected:
  void SetUp() override { CreateDemoDatabase(path_); }

  // The code and message of the failure, or code 0.
  static std::pair<int32_t, std::string> Outcome(const std::function<void()>& action) {
    try {
      action();
    } catch (const StoreError& e) {
      return {e.code(), e.what()};
    }
    return {0, ""};
  }

  test_support::ScratchFolder dir_{"dataserver-policy"};
  const std::string path_ = dir_.Path("hrm.db");
};

constexpr const char* kEndless =
    "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n";

TEST_F(StorePolicy, ClientsReadAndWriteTheTablesAndNothingElse) {
  SqliteSession session(path_);
  const struct {
    const char* sql;
    const char* refusal;  // part of the message; nullptr: allowed
  } cases[] = {
      {"select MAC002, MAC012_Name from vTIMMAC where MAC003 like '%考勤%'", nullptr},
      {"select count(*) from TIMCDA", nullptr},
      {"insert into SYSLOG(LOG002, LOG005) values ('t', 1)", nullptr},
      {"update TIMMAC set MAC006 = datetime('now', 'localtime') where MAC001 = 1", nullptr},
      {"delete from SYSLOG where LOG005 = 1", nullptr},
      {"with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
       "select sum(i) from n",
       nullptr},
      {"select name from dataserver_procedure where name = 'saveTIMCDA'", nullptr},
      // The two statements that crashed the server and leaked a code address.
      {"SELECT hex(fts3_tokenizer('simple', cast('AAAAAAAA' as blob)))", "fts3_tokenizer"},
      {"SELECT token FROM fts3tokenize WHERE input='x'", ""},
      {"select hex(fts3_tokenizer('simple'))", "fts3_tokenizer"},
      {"select load_extension('/tmp/x.so')", "load_extension"},
      // One call that pads for seconds, out of reach of the request's limit.
      {"select printf('%.*c', 2147483647, 'x')", "printf"},
      {"select format('%.*c', 2147483647, 'x')", "format"},
      {"select sqlite_version()", "sqlite_version"},
      {"select * from pragma_table_info('TIMMAC')", ""},
      {"select * from json_each('[1]')", ""},
      {"select sql from sqlite_master", "sqlite_master"},
      {"insert into dataserver_procedure(name, body) values ('x', 'select 1')",
       "dataserver_procedure"},
      {"delete from dataserver_procedure_param", "dataserver_procedure_param"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto [code, message] = Outcome([&] { session.Query(c.sql, {}); });
    if (!c.refusal) {
      EXPECT_EQ(code, 0) << message;
      continue;
    }
    EXPECT_EQ(code, kErrorSql);
    EXPECT_NE(message.find("not allowed to clients"), std::string::npos) << "[" << message << "]";
    EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
  }
  // Statements the translator lets through no more than the policy would.
  for (const char* sql : {"PRAGMA writable_schema = 1", "ATTACH '/tmp/other.db' AS other",
                          "CREATE TABLE x(a)", "DROP TABLE SYSLOG"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(Outcome([&] { session.Execute(sql, {}); }).first, 0);
  }
  // The session still answers, and the tables are all there.
  EXPECT_EQ(session.Query("select count(*) from SYSLOG", {}).rows[0][0], Value{int64_t{0}});
}

TEST_F(StorePolicy, TheServersOwnPathKeepsWhatItNeeds) {
  SqliteSession session(path_);
  // A definition, and a table made by the admin after the session began, which clients then use.
  DefineProcedure(
      session.db(),
      {"echo", {{"@a", ParamType::kText, ParamDirection::kInOut}}, "select @a || '!' as a"});
  session.db().Exec("CREATE TABLE SHIFT (Code TEXT PRIMARY KEY)");
  EXPECT_EQ(session.CallProcedure("echo", {{"@a", std::string("hi")}})[0].value,
            Value{std::string("hi!")});
  EXPECT_EQ(session.Execute("insert into SHIFT values ('A')", {}), 1);
  session.db().CheckWritable();
  // Even the server's own statements get no pointer from fts3_tokenizer.
  EXPECT_THROW(session.db().Exec("SELECT fts3_tokenizer('simple', x'4141414141414141')"),
               StoreError);
}

TEST_F(StorePolicy, ARequestPastItsLimitStopsAndTheSessionGoesOn) {
  SqliteSession session(path_, std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  const auto [code, message] = Outcome([&] { session.Query(kEndless, {}); });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, kErrorSql);
  EXPECT_NE(message.find("longer than its limit"), std::string::npos) << message;
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(session.Query("select count(*) from TIMMAC", {}).rows[0][0], Value{int64_t{3}});
}

TEST_F(StorePolicy, AWriterWaitsForTheLockWithinItsLimit) {
  SqliteSession holder(path_);
  SqliteSession writer(path_, std::chrono::milliseconds(400));
  holder.db().Exec("BEGIN IMMEDIATE");
  const auto start = std::chrono::steady_clock::now();
  const auto [code, message] = Outcome([&] { writer.Execute("delete from SYSLOG", {}); });
  EXPECT_EQ(code, kErrorSql);
  EXPECT_NE(message.find("longer than its limit"), std::string::npos) << message;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  // Readers are not held by the lock.
  EXPECT_EQ(writer.Query("select count(*) from TIMMAC", {}).rows[0][0], Value{int64_t{3}});
  holder.db().Exec("ROLLBACK");
  EXPECT_EQ(writer.Execute("delete from SYSLOG", {}), 0);
}

TEST_F(StorePolicy, AStopEndsEveryStatement) {
  SqliteSession session(path_);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    StopAllStatements();
  });
  const auto [code, message] = Outcome([&] { session.Query(kEndless, {}); });
  stopper.join();
  EXPECT_EQ(code, kErrorSql);
  EXPECT_NE(message.find("stopping"), std::string::npos) << message;
  // A session opened afterwards (a server started anew in the same process) runs.
  SqliteSession later(path_);
  EXPECT_EQ(later.Query("select count(*) from TIMMAC", {}).rows[0][0], Value{int64_t{3}});
}

// Distinct statements near the longest allowed each keep the connection's statement cache within
// its bytes, and one over the bound is refused.
TEST_F(StorePolicy, KeptStatementsAndStatementLengthsAreBoundedInBytes) {
  RequestRunner runner(path_, std::chrono::seconds(30));
  const auto in_list = [](int n, size_t bytes) {
    std::string sql = "select count(*) from TIMCDA where CDA002 in (";
    for (int k = 0; sql.size() < bytes; ++k) sql += std::to_string(n * 100000 + k) + ",";
    sql.back() = ')';
    return SqlStatement{sql, {}};
  };
  sqlite3_int64 peak = 0;
  for (int n = 0; n < 300; ++n) {
    RequestRunner::Request request(runner);
    runner.RunStatement(in_list(n, 15 * 1024), {}, true);
    int current = 0, highest = 0;
    sqlite3_db_status(runner.db().get(), SQLITE_DBSTATUS_STMT_USED, &current, &highest, 0);
    peak = std::max<sqlite3_int64>(peak, current);
  }
  std::cout << "prepared statements held at most " << peak / 1024 << " KiB\n";
  EXPECT_LT(peak, 6 * 1024 * 1024) << "bytes held by prepared statements";
  RequestRunner::Request request(runner);
  const auto [code, message] =
      Outcome([&] { runner.RunStatement(in_list(0, 64 * 1024), {}, true); });
  EXPECT_EQ(code, kErrorSql);
  EXPECT_NE(message.find("statement too long"), std::string::npos) << message;
}

}  // namespace
}  // namespace dataserver
