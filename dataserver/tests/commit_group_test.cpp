// Concurrent sessions of one SQLite store: their writes are committed together, each still a unit
// of its own, every caller answered only once its change is committed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/store/demo_database.h"
#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/sqlite_db.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/store/store_error.h"
#include "dataserver/tests/punch_params.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

using namespace std::chrono_literals;

// A punch of card 10025.
std::vector<Param> Punch(const DateTime& when, Value cda001 = int64_t{0}) {
  return testing::PunchParams("10025", when, std::move(cda001));
}

int64_t CountOf(Db& db, const std::string& sql, const Value& value = std::monostate{}) {
  Stmt stmt(db.get(), sql);
  if (!IsNull(value)) stmt.Bind(1, value);
  stmt.Step();
  return std::get<int64_t>(stmt.Column(0));
}

class CommitGroupTest : public ::testing::Test {
 protected:
  // A demo database of its own for each call.
  std::string NewDatabase() {
    const std::string path = dir_.Path("hrm" + std::to_string(++databases_) + ".db");
    CreateDemoDatabase(path);
    return path;
  }

  test_support::ScratchFolder dir_{"dataserver-group"};
  int databases_ = 0;
};

// Each session stores its punches one call after another, as a download worker does; the punch is
// read back from another connection as soon as its call returns.
TEST_F(CommitGroupTest, ConcurrentSessionsAllGetAnswersAndEveryRowIsCommitted) {
  constexpr int kPunches = 10;
  for (int sessions : {1, 4, 16, 32}) {
    SCOPED_TRACE(std::to_string(sessions) + " sessions");
    const std::string path = NewDatabase();
    SqliteStore store(path);
    std::atomic<int> stored{0}, seen{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
      threads.emplace_back([&, s] {
        const auto session = store.OpenSession();
        Db check(path, false);
        for (int n = 0; n < kPunches; ++n) {
          const DateTime when{2012, 1 + s / 28, 1 + s % 28, 8, 0, n, 0};
          if (session->CallProcedure("saveTIMCDA", Punch(when))[0].value ==
              Value{std::string("1")}) {
            ++stored;
          }
          seen += static_cast<int>(
              CountOf(check, "select count(*) from TIMCDA where CDA002 = ?1", when));
        }
      });
    }
    for (auto& t : threads) t.join();
    const int total = sessions * kPunches;
    EXPECT_EQ(stored, total);
    EXPECT_EQ(seen, total) << "a call returned before its punch was committed";
    Db check(path, false);
    EXPECT_EQ(CountOf(check, "select count(*) from TIMCDA"), total);
    // One session's punches were stored in the order it called.
    EXPECT_EQ(CountOf(check,
                      "select count(*) from TIMCDA a join TIMCDA b on substr(a.CDA002, 1, 10) = "
                      "substr(b.CDA002, 1, 10) and a.CDA000 < b.CDA000 and a.CDA002 > b.CDA002"),
              0);
    const CommitCounts counts = store.Counts();
    EXPECT_EQ(counts.requests, static_cast<uint64_t>(total));
    if (sessions == 1) {
      EXPECT_EQ(counts.commits, static_cast<uint64_t>(total));
    } else {
      EXPECT_LT(counts.commits, counts.requests) << "no call was grouped";
    }
  }
}

// Five punches and one failing request wait together while another program holds the write lock,
// and so run in one transaction: the failure undoes only its own changes and reaches only its own
// caller.
TEST_F(CommitGroupTest, AFailingRequestAmongOthersInOneCommitFailsAlone) {
  const auto text = [](const char* name) {
    return ParamInfo{name, ParamType::kText, ParamDirection::kIn};
  };
  const char* kRunsOn =
      "INSERT INTO SYSLOG (LOG002) SELECT count(*) FROM (with recursive n(i) as (select 1 union "
      "all select i + 1 from n) select i from n)";
  const struct {
    const char* what;
    std::function<void(StoreSession&)> request;
    int32_t code;
    const char* message;
  } cases[] = {
      {"a body that fails after its first write",
       [](StoreSession& s) {
         s.CallProcedure("logThenClash", {{"@a", std::string("bad")}});
       },
       kErrorSql, "constraint failed"},
      {"a parameter of the wrong type",
       [](StoreSession& s) {
         s.CallProcedure("saveTIMCDA", Punch({2012, 6, 5, 9, 0, 0, 0}, std::string("x")));
       },
       kErrorParameter, "@CDA001"},
      {"SQL text breaking a key",
       [](StoreSession& s) {
         s.Execute("insert into TIMMAC (MAC001, MAC002, MAC003) values (1, 'bad', 'bad')", {});
       },
       kErrorSql, "constraint failed"},
      // SQLite ends the whole transaction when it stops a write: the requests run before it in the
      // transaction run again.
      {"a write past its time limit",
       [](StoreSession& s) {
         s.CallProcedure("logThenRunOn", {{"@a", std::string("bad")}});
       },
       kErrorSql, "longer than its limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = NewDatabase();
    Db holder(path, false);
    DefineProcedure(holder, {"logThenClash",
                             {text("@a")},
                             "INSERT INTO SYSLOG (LOG002) VALUES (@a); INSERT INTO TIMMAC "
                             "(MAC001, MAC002, MAC003) VALUES (1, @a, @a)"});
    DefineProcedure(holder, {"logThenRunOn",
                             {text("@a")},
                             std::string("INSERT INTO SYSLOG (LOG002) VALUES (@a); ") + kRunsOn});
    SqliteStore store(path, 3s);
    holder.Exec("BEGIN IMMEDIATE");

    std::vector<std::thread> threads;
    std::atomic<int> stored{0};
    const auto punch = [&](int n) {
      threads.emplace_back([&, n] {
        const auto session = store.OpenSession();
        const auto out = session->CallProcedure("saveTIMCDA", Punch({2012, 6, 5, 8, 0, n, 0}));
        if (out[0].value == Value{std::string("1")}) ++stored;
      });
    };
    std::pair<int32_t, std::string> failure{0, "no failure"};
    // The first punch leads and waits for the lock; the others queue behind it in this order,
    // spaced so that those after the failing request still have time left once it is stopped.
    punch(0);
    std::this_thread::sleep_for(100ms);
    punch(1);
    punch(2);
    std::this_thread::sleep_for(100ms);
    threads.emplace_back([&] {
      const auto session = store.OpenSession();
      try {
        c.request(*session);
      } catch (const StoreError& e) {
        failure = {e.code(), e.what()};
      }
    });
    std::this_thread::sleep_for(400ms);
    punch(3);
    punch(4);
    punch(5);
    std::this_thread::sleep_for(400ms);
    holder.Exec("ROLLBACK");
    for (auto& t : threads) t.join();

    EXPECT_EQ(failure.first, c.code) << failure.second;
    EXPECT_NE(failure.second.find(c.message), std::string::npos) << "[" << failure.second << "]";
    EXPECT_EQ(stored, 6);
    EXPECT_EQ(CountOf(holder, "select count(*) from TIMCDA"), 6);
    EXPECT_EQ(CountOf(holder, "select count(*) from SYSLOG"), 0);
    EXPECT_EQ(CountOf(holder, "select count(*) from TIMMAC where MAC002 = 'bad'"), 0);
    // The punch that led alone, then the other five with the failing request.
    EXPECT_EQ(store.Counts().commits, 2u);
  }
}

}  // namespace
}  // namespace dataserver
