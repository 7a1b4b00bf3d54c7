// Scoped transactions and savepoints keep a change only when committed, also on an exception.
#include "dataserver/store/transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace dataserver {
namespace {

// Each test gets a fresh database file named after the test itself, so tests with different names
// can't see each other's rows.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("dataserver-transaction-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db");
    // A file left by a run that never reached TearDown would still hold table t, and CREATE TABLE
    // would fail.
    Remove();
    db_ = std::make_unique<Db>(path_.string(), true);
    db_->Exec("CREATE TABLE t (v INTEGER)");
  }
  void TearDown() override {
    // The Db is destroyed before its files are removed, so no live Db is left working on deleted
    // files.
    db_.reset();
    Remove();
  }
  void Remove() {
    // SQLite may keep a write-ahead log and a shared-memory file beside the database. Removing a
    // file that doesn't exist is not an error here: remove just returns false.
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path_.string() + suffix);
  }
  void Insert(int64_t v) {
    Stmt insert(db_->get(), "INSERT INTO t VALUES (?1)");
    insert.Bind(1, Value{v});
    insert.Step();
  }
  int64_t Sum() {
    // For an empty table sum(v) is NULL, which std::get<int64_t> would reject; coalesce turns it
    // into 0. The total is copied out before Reset, which ends the read that the stepped statement
    // keeps open.
    Stmt& sum = db_->Prepared("SELECT coalesce(sum(v), 0) FROM t");
    sum.Step();
    const int64_t total = std::get<int64_t>(sum.Column(0));
    sum.Reset();
    return total;
  }

  std::filesystem::path path_;
  std::unique_ptr<Db> db_;
};

TEST_F(TransactionTest, KeepsOnlyCommittedChanges) {
  using Scope = std::function<Transaction(Db&)>;
  const struct {
    const char* what;
    Scope begin;
  } kinds[] = {
      {"deferred", [](Db& db) { return Transaction::Deferred(db); }},
      {"immediate", [](Db& db) { return Transaction::Immediate(db); }},
      {"savepoint", [](Db& db) { return Transaction::Savepoint(db, "change"); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // The previous kind left its committed row behind; without this the sum would grow by 1 each
    // round.
    db_->Exec("DELETE FROM t");
    {
      Transaction committed = kind.begin(*db_);
      Insert(1);
      committed.Commit();
    }
    // The exception unwinds the inner block, so the transaction is destroyed without Commit and
    // its 10 must disappear.
    EXPECT_THROW(
        {
          Transaction abandoned = kind.begin(*db_);
          Insert(10);
          throw std::runtime_error("failure part-way");
        },
        std::runtime_error);
    // 11 would mean the abandoned insert was kept, 0 that the committed one was lost.
    EXPECT_EQ(Sum(), 1);
    // SQLite returns nonzero only outside a transaction. A savepoint opened on its own also starts
    // one, so the check holds for all three kinds.
    EXPECT_TRUE(sqlite3_get_autocommit(db_->get())) << "left a transaction open";
  }
}

TEST_F(TransactionTest, SavepointRollsBackOnlyItsOwnPart) {
  Transaction outer = Transaction::Immediate(*db_);
  Insert(1);
  {
    // Leaves its block without Commit, so only the 10 is undone and the outer transaction stays
    // usable: 1 + 100 = 101. A sum of 111 would mean the savepoint was kept.
    Transaction inner = Transaction::Savepoint(*db_, "inner");
    Insert(10);
  }
  Insert(100);
  outer.Commit();
  EXPECT_EQ(Sum(), 101);
}

}  // namespace
}  // namespace dataserver
