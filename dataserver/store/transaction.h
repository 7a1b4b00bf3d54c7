// A scoped SQLite transaction or savepoint: rolled back unless committed, so a failure part-way
// through a change leaves the database as it was.
#pragma once

#include <string>

#include "dataserver/store/sqlite_db.h"

namespace dataserver {

class Transaction {
 public:
  // BEGIN: takes the write lock at the first write.
  static Transaction Deferred(Db& db) { return Transaction(db, "BEGIN", "COMMIT", "ROLLBACK"); }
  // BEGIN IMMEDIATE: takes the write lock at once, so reads inside see what the writes change.
  static Transaction Immediate(Db& db) {
    return Transaction(db, "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK");
  }
  // SAVEPOINT: nests inside a transaction the caller may already hold.
  static Transaction Savepoint(Db& db, const std::string& name) {
    return Transaction(db, "SAVEPOINT " + name, "RELEASE " + name,
                       "ROLLBACK TO " + name + "; RELEASE " + name);
  }

  // Rolls back when Commit was not reached; a failing rollback is ignored, as the error that
  // brought us here is the one to report.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Makes the change durable (or, for a savepoint, part of the enclosing transaction).
  void Commit();

 private:
  Transaction(Db& db, std::string begin, std::string commit, std::string rollback);

  Db& db_;
  std::string commit_;
  std::string rollback_;
  bool done_ = false;
};

}  // namespace dataserver
