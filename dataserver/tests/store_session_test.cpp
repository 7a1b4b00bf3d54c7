// The SQLite store on a demo database: procedure catalog, calls, queries and their errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "dataserver/store/demo_database.h"
#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/store/store_error.h"
#include "dataserver/tests/punch_params.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

// Runs a SqliteSession against a new demo database in each test and checks what callers get back
// from it: procedure metadata, output parameters, result sets and error codes. SetUp must create
// the file before it opens the session, because CreateDemoDatabase refuses a path that already
// exists. Tests then go through DescribeProcedure, CallProcedure, Query and Execute, and read
// tables back with Query to see what was stored. Failures arrive as StoreError, which ErrorOf
// reduces to a code so that tables of cases can compare it.
class DemoStore : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path("hrm.db");
    CreateDemoDatabase(path_);
    session_ = std::make_unique<SqliteSession>(path_);
  }
  // Ends the session while the scratch folder holding its database file still exists.
  void TearDown() override { session_.reset(); }

  // The result is in the procedure's declared order, and tests rely on that when they edit it by
  // index: 0 is @saveclass, 2 is @CDA002 and 8 is @Cardno.
  std::vector<Param> Punch(const std::string& card, DateTime when) {
    return testing::PunchParams(card, when);
  }

  // The table name is pasted into the SQL, so pass only literal names from the test itself. An
  // empty result throws at at(0), and a value that is not an integer throws in std::get.
  int64_t Count(const std::string& table) {
    return std::get<int64_t>(session_->Query("select count(*) from " + table, {}).rows.at(0).at(0));
  }

  // Returns 0 when the action completes. Only StoreError is turned into a code; any other
  // exception leaves the function and fails the test.
  int32_t ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const StoreError& e) {
      return e.code();
    }
    return 0;
  }

  // Declared before the session, so it is destroyed after it: members go in reverse order.
  test_support::ScratchFolder dir_{"dataserver-store"};
  std::string path_;
  std::unique_ptr<SqliteSession> session_;
};

const DateTime kMorning{2012, 6, 5, 7, 58, 13, 0};

// The catalog ignores the case of procedure names: SAVETIMCDA finds the procedure that other tests
// call saveTIMCDA. A procedure without parameters gives an empty list, while an unknown name is an
// error, so callers can tell the two apart.
TEST_F(DemoStore, CatalogDescribesProcedures) {
  const auto params = session_->DescribeProcedure("SAVETIMCDA");
  // ASSERT rather than EXPECT, since the lines below index up to element 9 and would read past a
  // shorter list.
  ASSERT_EQ(params.size(), 11u);
  EXPECT_EQ(params[0], (ParamInfo{"@saveclass", ParamType::kInteger, ParamDirection::kIn}));
  EXPECT_EQ(params[2], (ParamInfo{"@CDA002", ParamType::kDateTime, ParamDirection::kIn}));
  EXPECT_EQ(params[8], (ParamInfo{"@Cardno", ParamType::kText, ParamDirection::kIn}));
  EXPECT_EQ(params[9], (ParamInfo{"@okdata", ParamType::kText, ParamDirection::kInOut}));
  EXPECT_EQ(session_->DescribeProcedure("saveDINCDA").size(), 14u);
  EXPECT_EQ(session_->DescribeProcedure("saveTIMMAC").size(), 20u);
  EXPECT_TRUE(session_->DescribeProcedure("AutoCalEmpKQ").empty());
  EXPECT_EQ(ErrorOf([&] { session_->DescribeProcedure("nope"); }), kErrorNoSuchProcedure);
}

TEST_F(DemoStore, CatalogRefusesBadDefinitions) {
  const auto in = [](const char* n) { return ParamInfo{n, ParamType::kText, ParamDirection::kIn}; };
  // Parameter names are compared without case, so @x and @X count as the same name given twice. A
  // parameter the body uses must be declared, and a body that cannot be translated is refused when
  // it is defined, not at its first call.
  const struct {
    const char* what;
    Procedure p;
    int32_t code;
  } cases[] = {
      {"name without @", {"p", {in("x")}, "select 1"}, kErrorParameter},
      {"name twice", {"p", {in("@x"), in("@X")}, "select @x"}, kErrorParameter},
      {"undeclared", {"p", {in("@x")}, "select @y"}, kErrorParameter},
      {"exec in body", {"p", {}, "exec q"}, kErrorUnsupportedSql},
      {"untranslatable", {"p", {}, "select top 1 percent a from t"}, kErrorUnsupportedSql},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { DefineProcedure(session_->db(), c.p); }), c.code);
  }
  // Every case above defines the name p, so this one lookup shows that no refused definition left
  // a procedure behind.
  EXPECT_FALSE(LoadProcedure(session_->db(), "p"));
}

TEST_F(DemoStore, SaveAttendancePunchOutcomes) {
  // The order of the cases matters: the second is a duplicate only because the first has stored
  // the same card at the same time.
  const struct {
    const char* what;
    std::string card;
    std::string okdata;
    std::string errorcode;
  } cases[] = {
      {"stored", "10025", "1", ""},
      {"duplicate", "10025", "0", "duplicate punch"},
      {"unknown card", "99999", "0", "unknown card 99999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = session_->CallProcedure("saveTIMCDA", Punch(c.card, kMorning));
    // Of the 11 parameters only the two kInOut ones come back, @okdata before @errorcode. A punch
    // refused by the procedure's own logic is a normal result with okdata 0, not a StoreError.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Param{"@okdata", c.okdata}));
    EXPECT_EQ(out[1], (Param{"@errorcode", c.errorcode}));
  }
  // Three calls leave one row, so neither the duplicate nor the unknown card was stored. The time
  // is kept as text, without a fraction because the milliseconds are 0.
  const auto rows = session_->Query("select Cardno, CDA002, CDA005, EmpCode from TIMCDA", {}).rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Value>{std::string("10025"), std::string("2012-06-05 07:58:13"),
                                         std::string("1"), std::string("E001")}));
}

TEST_F(DemoStore, ProcedureCallErrorsStoreNothing) {
  auto missing = Punch("10025", kMorning);
  missing.erase(missing.begin() + 8);  // @Cardno
  auto mistyped = Punch("10025", kMorning);
  // @saveclass is declared as an integer, and the text "0" is refused rather than converted.
  mistyped[0].value = std::string("0");
  auto unknown = Punch("10025", kMorning);
  unknown.push_back({"@extra", int64_t{1}});
  auto null_time = Punch("10025", kMorning);
  // A null gets past the parameter check, so this call fails later, in the SQL of the body. That
  // is why its code is kErrorSql and not kErrorParameter.
  null_time[2].value = std::monostate{};
  const struct {
    const char* what;
    std::vector<Param> params;
    int32_t code;
  } cases[] = {
      {"missing", missing, kErrorParameter},
      {"mistyped", mistyped, kErrorParameter},
      {"unknown", unknown, kErrorParameter},
      {"constraint fails inside", null_time, kErrorSql},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { session_->CallProcedure("saveTIMCDA", c.params); }), c.code);
  }
  EXPECT_EQ(Count("TIMCDA"), 0);
  // The session works on after the failures.
  EXPECT_EQ(session_->CallProcedure("saveTIMCDA", Punch("10025", kMorning))[0].value,
            Value{std::string("1")});
}

// A punch counts as stored at its commit: one commit (and so one sync of the log) per call,
// whatever the outcome, however many statements the body runs.
TEST_F(DemoStore, EachProcedureCallIsOneCommit) {
  int commits = 0;
  // The hook gets a pointer to the local counter, so it must be removed before this function
  // returns; the session lives on until TearDown. Returning 0 lets the commit go ahead, whereas
  // any other value would turn it into a rollback.
  sqlite3_commit_hook(
      session_->db().get(),
      [](void* count) {
        ++*static_cast<int*>(count);
        return 0;
      },
      &commits);
  const struct {
    const char* what;
    std::string card;
  } cases[] = {{"stored", "10025"}, {"duplicate", "10025"}, {"unknown card", "99999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from zero, so that a call with two commits cannot be hidden by another with
    // none.
    commits = 0;
    session_->CallProcedure("saveTIMCDA", Punch(c.card, kMorning));
    EXPECT_EQ(commits, 1);
  }
  sqlite3_commit_hook(session_->db().get(), nullptr, nullptr);
}

// Bodies are translated once per session, and procedures kept by the writer while it holds the
// lock; a body redefined in between, on the server's connection or on another, is the one that
// runs.
TEST_F(DemoStore, RedefinedProcedureRunsItsNewBody) {
  // kInOut lets one parameter carry the text in and the result out: the body's column a becomes
  // the new value of @a, so "x" comes back as "x1".
  const auto text = [](const char* n) {
    return ParamInfo{n, ParamType::kText, ParamDirection::kInOut};
  };
  DefineProcedure(session_->db(), {"echo", {text("@a")}, "select @a || '1' as a"});
  EXPECT_EQ(session_->CallProcedure("echo", {{"@a", std::string("x")}})[0].value,
            Value{std::string("x1")});
  // Defining an existing name replaces it. The session has already run the first body, so a stale
  // translation would still answer x1 here.
  DefineProcedure(session_->db(), {"echo", {text("@a")}, "select @a || '2' as a"});
  EXPECT_EQ(session_->CallProcedure("echo", {{"@a", std::string("x")}})[0].value,
            Value{std::string("x2")});
  {
    // A second connection to the same file makes this change, so the session has to notice a
    // redefinition that did not pass through it. The block ends that connection before the next
    // call.
    Db other(path_, false);
    DefineProcedure(other, {"echo", {text("@a")}, "select @a || '3' as a"});
  }
  EXPECT_EQ(session_->CallProcedure("echo", {{"@a", std::string("x")}})[0].value,
            Value{std::string("x3")});
}

TEST_F(DemoStore, DeviceRowAndRecalculation) {
  // Every declared parameter must be given: these five, the twelve empty texts and the three below
  // make up the 20 that the catalog lists for saveTIMMAC.
  std::vector<Param> device = {{"@saveclass", int64_t{4}},
                               {"@MAC001", int64_t{2}},
                               {"@MAC005", kMorning},
                               {"@MAC006", kMorning},
                               {"@MAC009", std::string("1")}};
  for (const char* name : {"@MAC002", "@MAC003", "@MAC004", "@MAC007", "@MAC012", "@MAC013",
                           "@MAC014", "@MAC015", "@MAC016", "@MAC017", "@MAC018", "@errorcode"}) {
    device.push_back({name, std::string()});
  }
  device.push_back({"@MAC008", std::string("0")});
  device.push_back({"@MAC010", int64_t{0}});
  device.push_back({"@MAC011", int64_t{0}});
  EXPECT_EQ(session_->CallProcedure("saveTIMMAC", device),
            (std::vector<Param>{{"@errorcode", std::string()}}));
  EXPECT_EQ(session_->Query("select MAC005 from TIMMAC where MAC001 = 2", {}).rows[0][0],
            Value{std::string("2012-06-05 07:58:13")});

  // The punches are entered out of time order, with noon last. The expected row still has 07:58:13
  // as the first, 18:02:00 as the last and a count of 3, so the recalculation goes by time and not
  // by insertion.
  session_->CallProcedure("saveTIMCDA", Punch("10026", kMorning));
  session_->CallProcedure("saveTIMCDA", Punch("10026", {2012, 6, 5, 18, 2, 0, 0}));
  session_->CallProcedure("saveTIMCDA", Punch("10026", {2012, 6, 5, 12, 0, 0, 0}));
  // A procedure can also be run as statement text; the odd case and the trailing space are
  // accepted.
  session_->Execute("Exec AutoCalEmpKQ ", {});
  const auto rows = session_->Query("select * from KQDAY", {}).rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Value>{std::string("E002"), std::string("2012-06-05"),
                                         std::string("2012-06-05 07:58:13"),
                                         std::string("2012-06-05 18:02:00"), int64_t{3}}));
}

TEST_F(DemoStore, QueriesBindParametersByName) {
  // Values are matched to placeholders by name, without the colon and ignoring case: log002 fills
  // :LOG002.
  EXPECT_EQ(session_->Execute("Insert into SYSLOG(LOG002,LOG004,LOG005,LOG006,LOG007) "
                              "Values(:LOG002,:LOG004,:LOG005,:LOG006,:LOG007)",
                              {{"log002", std::string("Tovan")},
                               {"LOG004", std::string("下载时间")},
                               {"LOG005", int64_t{11040}},
                               {"LOG006", std::string()},
                               {"LOG007", std::string()}}),
            1);
  // LOG001 and LOG003 were not in the insert, so the store filled them in. For LOG003 only the
  // form is checked: it must parse as a date-time.
  const auto log = session_->Query("select LOG001, LOG003, LOG005 from SYSLOG", {});
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0][0], Value{int64_t{1}});
  EXPECT_TRUE(DateTime::Parse(ValueToText(log.rows[0][1])).has_value());
  EXPECT_EQ(log.columns, (std::vector<std::string>{"LOG001", "LOG003", "LOG005"}));

  // SQLite has no TOP clause, so this passes only if the statement is translated first.
  const auto mac004 = session_->Query("Select top 1 MAC004 from TIMMAC where MAC002=:MAC002",
                                      {{"MAC002", std::string("3")}});
  EXPECT_EQ(mac004.rows, (std::vector<std::vector<Value>>{{std::string("02")}}));

  // Names and values must match both ways: a placeholder without a value and a value without a
  // placeholder are both refused. Blank text and a second statement are refused as unsupported
  // SQL, while an unknown table is reported as an SQL error.
  const struct {
    const char* what;
    std::string sql;
    std::vector<Param> params;
    int32_t code;
  } errors[] = {
      {"missing value", "select :a", {}, kErrorParameter},
      {"unused value", "select 1", {{"a", int64_t{1}}}, kErrorParameter},
      {"two statements", "select 1; select 2", {}, kErrorUnsupportedSql},
      {"empty", "  ", {}, kErrorUnsupportedSql},
      {"no such table", "select * from nowhere", {}, kErrorSql},
      {"no such procedure", "exec nowhere", {}, kErrorNoSuchProcedure},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(ErrorOf([&] { session_->Query(e.sql, e.params); }), e.code);
  }
}

// Arguments in exec text go by position: :card is the ninth of 11 and so fills @Cardno. The
// outputs come back as one row whose column names have lost the @, with okdata changed from the
// '0' passed in to 1.
TEST_F(DemoStore, ExecTextReturnsOutputsAsARow) {
  const auto rs = session_->Query(
      "exec saveTIMCDA 0, 0, '2012-06-05 07:58:13', '2', '01', '1', '', 0, :card, '0', ''",
      {{"card", std::string("10027")}});
  EXPECT_EQ(rs.columns, (std::vector<std::string>{"okdata", "errorcode"}));
  EXPECT_EQ(rs.rows, (std::vector<std::vector<Value>>{{std::string("1"), std::string()}}));
}

// SetUp has already created path_, so a second call must throw instead of overwriting the data.
TEST_F(DemoStore, InitDemoRefusesAnExistingFile) {
  EXPECT_THROW(CreateDemoDatabase(path_), StoreError);
}

}  // namespace
}  // namespace dataserver
