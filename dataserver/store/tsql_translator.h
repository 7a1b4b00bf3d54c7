// Translates the T-SQL subset the download programs send into SQLite statements.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dataserver/wire/value.h"

namespace dataserver {

// The database a translation is for.
enum class SqlDialect { kSqlite, kPostgresql };

// A translated statement. For SQLite its parameters are written ?1, ?2 ...: params[i] is the bare
// name (no ':' or '@') bound to ?(i+1), and a name used twice in any letter case is one
// parameter. For PostgreSQL (through ODBC) they are positional '?' markers: params[i] is the
// bare name bound to the (i+1)th marker, one entry per marker.
struct SqlStatement {
  std::string sql;
  std::vector<std::string> params;
  bool operator==(const SqlStatement&) const = default;
};

// EXEC name [arg, ...]: each argument a literal or a parameter of the request, optionally
// given as @param = value.
struct ExecArgument {
  std::string name;  // bare name of the procedure's parameter; empty: by position
  std::optional<std::string> parameter;  // bare name of a request parameter, or
  Value literal;                         // the literal value
  bool operator==(const ExecArgument&) const = default;
};

struct ExecStatement {
  std::string procedure;
  std::vector<ExecArgument> args;
  bool operator==(const ExecStatement&) const = default;
};

using Statement = std::variant<SqlStatement, ExecStatement>;

// Translates every statement of a script (statements separated by ';') for `dialect`. Accepted
// beyond the database's own syntax: SELECT [DISTINCT] TOP n, GETDATE(), CURRENT_TIMESTAMP (both
// local time), CHARINDEX(a, b), ISNULL(a, b), CONVERT(char(n), value, 108), EXEC, :name and @name
// parameters, [bracketed] identifiers and N'' literals. Throws StoreError (kErrorUnsupportedSql)
// for anything it cannot translate faithfully.
std::vector<Statement> TranslateScript(std::string_view sql,
                                       SqlDialect dialect = SqlDialect::kSqlite);

}  // namespace dataserver
