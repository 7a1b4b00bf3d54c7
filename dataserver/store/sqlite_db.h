// Thin owners of a SQLite connection and its prepared statements, raising StoreError on failure.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dataserver/wire/value.h"

namespace dataserver {

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  void Bind(int index, const Value& value);
  // True while a row is ready; false when done. Throws StoreError (kErrorSql) on failure.
  bool Step();
  void Reset();
  Value Column(int index) const;
  int ColumnCount() const { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int index) const;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  // Opens an existing database file (or creates it when `create`), in WAL mode with synchronous
  // FULL, foreign keys on, and double-quoted strings off so "x" is always an identifier. Every
  // connection is hardened: defensive mode, no fts3_tokenizer() pointers, no extensions, and
  // limits on the size of values, statements and expressions.

  Db(const std::string& path, bool create);
  // The kept statements go first: a connection with statements left open would stay open.
  ~Db() {
    prepared_.clear();
    sqlite3_close_v2(db_);
  }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs statements without parameters or results.
  void Exec(const std::string& sql);
  // A statement prepared once per connection and kept, reset and unbound, ready for use.
  Stmt& Prepared(const std::string& sql);
  // Drops the kept statements when there are many or they take much memory; call only between
  // requests, when no reference from Prepared is held.
  void TrimCache();
  // Throws StoreError when the database cannot be written (a read-only file or folder, a full
  // disk at the lock), so the server reports it at its start rather than at the first punch.
  void CheckWritable();
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Stmt>> prepared_;
  size_t prepared_bytes_ = 0;
};

// The SQLite message of the last failure on `db`, as a StoreError with kErrorSql.
[[noreturn]] void ThrowSqlError(sqlite3* db);

// Notes why SQLite is about to refuse, stop or give up a statement, so the error carries the
// reason rather than "not authorized" or "interrupted". The authorizer and the progress and busy
// handlers run on the thread that prepares or steps the statement, which reads the note back.
void NoteRefusal(std::string why);

}  // namespace dataserver
