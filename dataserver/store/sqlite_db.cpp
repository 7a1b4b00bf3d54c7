// Prepared statements, value binding and connection setup over the SQLite C API.
#include "dataserver/store/sqlite_db.h"

#include "dataserver/store/store_error.h"
#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

constexpr size_t kMaxPreparedStatements = 256;
// What the kept statements may take together, as SQLite counts their memory: a connection's
// cache stays small whatever texts its clients send.
constexpr size_t kMaxPreparedBytes = 4 * 1024 * 1024;
// The longest value or row a statement may make or read, and the longest statement. The
// programs send texts and values well under 1 KiB; the bound also stops a function asked for a
// huge result (zeroblob, randomblob, replace) at once. printf does not stop at it, so the
// client's authorizer refuses printf.
constexpr int kMaxValueBytes = 64 * 1024;
constexpr int kMaxStatementBytes = 16 * 1024;
// The write-ahead log is cut back to this after a checkpoint, so no burst of writes leaves it
// large.
constexpr int kJournalSizeLimitBytes = 16 * 1024 * 1024;
// How long the set-up waits for a lock; a session's own busy handler replaces it.
constexpr int kBusyTimeoutMs = 5000;

thread_local std::string t_refusal;

// SQLite's message, or the reason noted for a refusal, a stop or a lock given up.
std::string ErrorText(sqlite3* db, const char* message = nullptr) {
  std::string text = t_refusal.empty() ? (message ? message : sqlite3_errmsg(db)) : t_refusal;
  t_refusal.clear();
  return text;
}

// Bounds that fit what the programs send and keep one statement from taking the server's
// memory or time: values and statements far longer than any of the programs'.
void Harden(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
  sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 200);
  sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 64);
  sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 32);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, static_cast<int>(kMaxParameters));
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 16);
  sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0);
}

}  // namespace

void NoteRefusal(std::string why) {
  t_refusal = std::move(why);
}

void ThrowSqlError(sqlite3* db) {
  throw StoreError(kErrorSql, ErrorText(db));
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail) !=
      SQLITE_OK) {
    ThrowSqlError(db);
  }
  if (stmt_ == nullptr) throw StoreError(kErrorSql, "empty statement");
}

void Stmt::Bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else if (const auto* t = std::get_if<DateTime>(&value)) {
    const std::string text = t->ToText();
    rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_null(stmt_, index);
  }
  if (rc != SQLITE_OK) ThrowSqlError(db_);
}

bool Stmt::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message belongs to the connection: read it before the reset clears it.
  StoreError error(kErrorSql, ErrorText(db_));
  sqlite3_reset(stmt_);
  throw error;
}

void Stmt::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Value Stmt::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      std::string value(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
      if (!IsValidUtf8(value)) {
        throw StoreError(kErrorSql,
                         "column " + ColumnName(index) + " holds text that is not UTF-8");
      }
      return value;
    }
    case SQLITE_NULL:
      return std::monostate{};
    default:
      throw StoreError(kErrorSql, "column " + ColumnName(index) + " holds binary data");
  }
}

std::string Stmt::ColumnName(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

Db::Db(const std::string& path, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw StoreError(kErrorSql, "cannot open database " + path + ": " + message);
  }
  Harden(db_);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    // FULL: a terminal is cleared once its punches are stored, so a committed punch must
    // survive a power loss; NORMAL in WAL mode may lose the last commits.
    Exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
        "PRAGMA journal_size_limit=" +
        std::to_string(kJournalSizeLimitBytes));
  } catch (...) {
    sqlite3_close_v2(db_);
    throw;
  }
}

Stmt& Db::Prepared(const std::string& sql) {
  auto& slot = prepared_[sql];
  if (!slot) {
    try {
      slot = std::make_unique<Stmt>(db_, sql);
    } catch (...) {
      prepared_.erase(sql);
      throw;
    }
    prepared_bytes_ += sql.size() + static_cast<size_t>(sqlite3_stmt_status(
                                        slot->get(), SQLITE_STMTSTATUS_MEMUSED, 0));
  } else {
    slot->Reset();
  }
  return *slot;
}

void Db::TrimCache() {
  if (prepared_.size() > kMaxPreparedStatements || prepared_bytes_ > kMaxPreparedBytes) {
    prepared_.clear();
    prepared_bytes_ = 0;
  }
}

void Db::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = ErrorText(db_, message);
    sqlite3_free(message);
    throw StoreError(kErrorSql, text);
  }
}

void Db::CheckWritable() {
  if (sqlite3_db_readonly(db_, "main") == 1) {
    throw StoreError(kErrorServer, "the database is read-only");
  }
  // Takes the write lock and gives it back: fails where the file, its folder (the write-ahead
  // log lives beside it) or the disk refuses writes.
  Exec("BEGIN IMMEDIATE; ROLLBACK");
}

}  // namespace dataserver
