// The authorizer over client statements: the database's tables and views, a short list of
// functions, and nothing that changes the schema, the connection or reaches other files.
#include "dataserver/store/access_policy.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "dataserver/store/sqlite_db.h"

namespace dataserver {
namespace {

// The functions of the programs' statements, of the translator's output and of procedure bodies,
// and the plain text, number and date functions such statements are written with (a value's size
// is bounded by the connection's limits). Left out on purpose: whatever reaches past the tables
// (fts3_tokenizer, load_extension, readfile), reports on the engine (sqlite_*) or on its memory,
// and printf and format: padding to a width of 2^31 runs one call for seconds, past the bound on
// a value's size and out of reach of the request's limit.
constexpr std::array<std::string_view, 47> kAllowedFunctions = {
    "abs",       "avg",          "changes",    "char",
    "coalesce",  "count",        "date",       "datetime",
    "glob",      "group_concat", "hex",        "ifnull",
    "iif",       "instr",        "julianday",  "last_insert_rowid",
    "length",    "like",         "lower",      "ltrim",
    "max",       "min",          "nullif",     "quote",
    "random",    "replace",      "round",      "rtrim",
    "sign",      "strftime",     "substr",     "substring",
    "sum",       "time",         "total",      "total_changes",
    "trim",      "typeof",       "unicode",    "upper",
    "unixepoch", "ceil",         "floor",      "trunc",
    "mod",       "zeroblob",     "randomblob",
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

bool IsAllowedFunction(const char* name) {
  const std::string lower = Lower(name ? name : "");
  return std::find(kAllowedFunctions.begin(), kAllowedFunctions.end(), lower) !=
         kAllowedFunctions.end();
}

// The server's own tables: clients read them through DescribeProcedure, the admin writes them.
bool IsCatalogTable(const std::string& lower) {
  return lower.rfind("dataserver_", 0) == 0;
}

}  // namespace

AccessPolicy::AccessPolicy(sqlite3* db) : db_(db) {
  sqlite3_set_authorizer(db_, &AccessPolicy::Authorize, this);
}

AccessPolicy::~AccessPolicy() {
  sqlite3_set_authorizer(db_, nullptr, nullptr);
}

AccessPolicy::ClientScope::ClientScope(AccessPolicy& policy) : policy_(policy) {
  NoteRefusal("");
  policy_.LoadTables();
  policy_.enforcing_ = true;
}

void AccessPolicy::LoadTables() {
  Stmt version(db_, "PRAGMA schema_version");
  version.Step();
  const int now = static_cast<int>(sqlite3_column_int(version.get(), 0));
  if (now == schema_version_) return;
  Stmt list(db_,
            "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')"
            " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
            " AND (sql IS NULL OR sql NOT LIKE 'CREATE VIRTUAL%')");
  tables_.clear();
  while (list.Step()) {
    tables_.insert(Lower(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0))));
  }
  schema_version_ = now;
}

int AccessPolicy::Authorize(void* self, int action, const char* first, const char* second,
                            const char* database, const char*) {
  auto* policy = static_cast<AccessPolicy*>(self);
  if (!policy->enforcing_) return SQLITE_OK;
  return policy->Check(action, first, second, database);
}

int AccessPolicy::Check(int action, const char* first, const char* second, const char* database) {
  const auto refuse = [](const std::string& why) {
    NoteRefusal("not allowed to clients: " + why);
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      if (IsAllowedFunction(second)) return SQLITE_OK;
      return refuse(std::string("the function ") + (second ? second : "?"));
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
      // No database: SQLite's count(*) shortcut, which reads no column, and over a CTE as well
      // as over a table.
      if (!database && action == SQLITE_READ) return SQLITE_OK;
      const std::string table = Lower(first ? first : "");
      if (!database || std::string_view(database) != "main" || !tables_.contains(table)) {
        return refuse("the table " + table);
      }
      if (action != SQLITE_READ && IsCatalogTable(table)) return refuse("writing " + table);
      return SQLITE_OK;
    }
    case SQLITE_PRAGMA:
      return refuse(std::string("PRAGMA ") + (first ? first : ""));
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return refuse("ATTACH and DETACH");
    default:
      return refuse("changes to the schema");
  }
}

}  // namespace dataserver
