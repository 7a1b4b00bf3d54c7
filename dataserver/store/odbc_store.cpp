// Statements, catalog reads and procedure calls over one ODBC connection per session.
#include "dataserver/store/odbc_store.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "dataserver/store/exec_call.h"
#include "dataserver/store/sql_lexer.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/protocol.h"
#include "platform/unicode.h"

namespace dataserver {
namespace {

// Room for a text an output parameter may bring back, in UTF-16 units.
constexpr size_t kOutputTextUnits = 4000;

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes of UTF-8 text can be where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The client's :name markers as ODBC's positional '?': every other token stays as written, so
// the database sees the client's own text.
SqlStatement PassThrough(std::string_view sql) {
  // "A = :id OR B = :id" becomes "A = ? OR B = ?" with params {id, id}: a repeated name gets one
  // entry per marker, because ODBC counts markers and knows no names.
  SqlStatement out;
  size_t copied = 0;
  for (const Token& t : Tokenize(sql)) {
    // The character at the token's offset tells a client's :name from a parameter token written
    // another way, such as @name, which stays in the text for the database.
    if (t.kind != TokenKind::kParameter || sql[t.offset] != ':') continue;
    out.sql.append(sql.substr(copied, t.offset - copied)).append("?");
    // Moves past the colon and the name; the text from here on is copied with the next marker or
    // after the loop.
    copied = t.offset + 1 + t.text.size();
    out.params.push_back(t.text);
  }
  out.sql.append(sql.substr(copied));
  return out;
}

// Backslashes in string literals are plain characters, as the lexer that checked the client's
// text reads them, whatever the server's or the role's default.
void PinQuoting(const odbc::Connection& connection) {
  odbc::Statement stmt(connection, std::chrono::seconds(10));
  std::u16string text = u"SET standard_conforming_strings = on";
  stmt.Check(SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                            static_cast<SQLINTEGER>(text.size())));
}

// A procedure name as the database may be asked for it: letters, digits, '_', and '.' between
// schema and name. Anything else is no procedure of ours.
void RequireProcedureName(std::string_view name) {
  // The name is pasted into the text of the call, since a marker cannot stand for it, so its
  // characters are checked one by one. The test for an empty name is separate because all_of is
  // true for an empty range.
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  });
  if (!plain) throw StoreError(kErrorNoSuchProcedure, "no procedure named " + std::string(name));
}

// Catalog functions take patterns: '_' and '%' in a name are meant literally.
std::string CatalogPattern(std::string_view name) {
  // "calc_day" becomes "calc\_day" and so does not match a procedure called calcXday. The
  // backslash is the escape character and is therefore escaped itself.
  std::string out;
  for (char c : name) {
    if (c == '_' || c == '%' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Types not listed, decimals and floating-point numbers among them, count as text. ReadColumn
// therefore looks at those numeric types itself before it falls back to reading text.
ParamType TypeOfSql(SQLSMALLINT type) {
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIGINT:
    case SQL_TINYINT:
    case SQL_BIT:
      return ParamType::kInteger;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
    case SQL_TIMESTAMP:
      return ParamType::kDateTime;
    default:
      return ParamType::kText;
  }
}

// A parameter's value and the buffers ODBC reads it from (and writes an output into); kept at
// one address while the statement runs.
struct Bound {
  // Length of the text in bytes, 0 for the fixed-size kinds, or SQL_NULL_DATA. The driver
  // overwrites it for an output parameter.
  SQLLEN indicator = 0;
  int64_t integer = 0;
  double real = 0;
  // UTF-16 with its terminator; for an output it is enlarged to the full room before binding.
  std::u16string text;
  SQL_TIMESTAMP_STRUCT time{};
};

// The value as the declared type wants it; a mismatch the store cannot mend is the client's.
Value Coerced(const Value& v, ParamType type, const std::string& name) {
  if (auto value = AsParamType(v, type)) return *value;
  throw StoreError(kErrorParameter, "parameter " + name + " has a value of the wrong type");
}

// SQLBindParameter only notes the addresses in slot; the driver reads them at execution and writes
// outputs there, so slot must neither move nor die before that. With a declared type the value
// must already hold that type or NULL, which Call ensures through Coerced, because std::get throws
// on any other. Without one the type follows the value, and a NULL goes as text.
void Bind(const odbc::Statement& stmt, SQLUSMALLINT index, const Value& value, Bound& slot,
          SQLSMALLINT io, std::optional<ParamType> declared) {
  const bool output = io != SQL_PARAM_INPUT;
  SQLSMALLINT c_type = SQL_C_WCHAR;
  SQLSMALLINT sql_type = SQL_WVARCHAR;
  SQLULEN size = 1;
  SQLSMALLINT digits = 0;
  SQLPOINTER data = nullptr;
  SQLLEN capacity = 0;
  const ParamType type = declared                                  ? *declared
                         : std::holds_alternative<int64_t>(value)  ? ParamType::kInteger
                         : std::holds_alternative<DateTime>(value) ? ParamType::kDateTime
                                                                   : ParamType::kText;
  // ParamType has no kind for real numbers, so a double is bound as such only where no type was
  // declared.
  if (std::holds_alternative<double>(value) && !declared) {
    slot.real = std::get<double>(value);
    c_type = SQL_C_DOUBLE;
    sql_type = SQL_DOUBLE;
    data = &slot.real;
  } else if (type == ParamType::kInteger) {
    if (!IsNull(value)) slot.integer = std::get<int64_t>(value);
    c_type = SQL_C_SBIGINT;
    sql_type = declared ? SQL_INTEGER : SQL_BIGINT;
    data = &slot.integer;
  } else if (type == ParamType::kDateTime) {
    if (!IsNull(value)) {
      const DateTime& t = std::get<DateTime>(value);
      // The fraction counts billionths of a second: 250 milliseconds become 250000000.
      slot.time = {static_cast<SQLSMALLINT>(t.year),
                   static_cast<SQLUSMALLINT>(t.month),
                   static_cast<SQLUSMALLINT>(t.day),
                   static_cast<SQLUSMALLINT>(t.hour),
                   static_cast<SQLUSMALLINT>(t.minute),
                   static_cast<SQLUSMALLINT>(t.second),
                   static_cast<SQLUINTEGER>(t.millisecond) * 1000000u};
    }
    c_type = SQL_C_TYPE_TIMESTAMP;
    sql_type = SQL_TYPE_TIMESTAMP;
    // The length of a timestamp written with three decimals: 10 for the date, 1, 8 for the time, 1
    // and 3 make 23.
    size = 23;
    digits = 3;
    data = &slot.time;
  } else {
    slot.text = IsNull(value) ? std::u16string() : platform::Utf8ToUtf16(ValueToText(value));
    // Taken before the buffer grows, so it covers the value alone, in bytes: two units give 4.
    slot.indicator = static_cast<SQLLEN>(slot.text.size() * sizeof(char16_t));
    // An empty text still declares size 1, as a column size of zero may be refused.
    size = std::max<size_t>(slot.text.size(), 1);
    if (output) {
      // An output must have room for what comes back, not just for what was sent: an empty input
      // still gets 4000 units and a terminator, 8002 bytes in all.
      size = std::max<size_t>(size, kOutputTextUnits);
      slot.text.resize(size + 1);  // room for the value and its terminator
    } else {
      slot.text.push_back(u'\0');
    }
    // Read only after the resize or push_back above, either of which may move the buffer.
    data = slot.text.data();
    capacity = static_cast<SQLLEN>(slot.text.size() * sizeof(char16_t));
  }
  if (c_type != SQL_C_WCHAR) slot.indicator = 0;
  // Comes last so that it overrides the length set for a NULL sent as text.
  if (IsNull(value)) slot.indicator = SQL_NULL_DATA;
  stmt.Check(SQLBindParameter(stmt.get(), index, io, c_type, sql_type, size, digits, data, capacity,
                              &slot.indicator));
}

// The value an output parameter brought back, in its declared type.
Value ReadBound(const Bound& slot, ParamType type) {
  // Must be tested before the buffers: for a NULL the driver leaves them as they were, with the
  // input value or zeros.
  if (slot.indicator == SQL_NULL_DATA) return std::monostate{};
  switch (type) {
    case ParamType::kInteger:
      return slot.integer;
    case ParamType::kDateTime:
      return DateTime{slot.time.year,
                      slot.time.month,
                      slot.time.day,
                      slot.time.hour,
                      slot.time.minute,
                      slot.time.second,
                      static_cast<int>(slot.time.fraction / 1000000u)};
    case ParamType::kText:
      break;
  }
  // The indicator gives the full length even when the driver had to cut the text, so it is limited
  // to the buffer without its terminator. A negative SQL_NO_TOTAL turns into a huge number in the
  // cast and is limited the same way.
  const size_t units =
      std::min(static_cast<size_t>(slot.indicator) / sizeof(char16_t), slot.text.size() - 1);
  return platform::Utf16ToUtf8(std::u16string_view(slot.text.data(), units));
}

// One column of the current row, typed by the column's SQL type.
Value ReadColumn(const odbc::Statement& stmt, SQLUSMALLINT column, SQLSMALLINT type,
                 SQLSMALLINT scale) {
  SQLLEN indicator = 0;
  const ParamType kind = TypeOfSql(type);
  // A decimal without decimal places is read as an integer: 42 in a numeric(10,0) column gives the
  // integer 42, while 42.50 in a numeric(10,2) column gives the double 42.5.
  const bool whole_number = (type == SQL_NUMERIC || type == SQL_DECIMAL) && scale == 0;
  if (kind == ParamType::kInteger || whole_number) {
    int64_t v = 0;
    stmt.Check(SQLGetData(stmt.get(), column, SQL_C_SBIGINT, &v, 0, &indicator));
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    return v;
  }
  if (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_NUMERIC ||
      type == SQL_DECIMAL) {
    double v = 0;
    stmt.Check(SQLGetData(stmt.get(), column, SQL_C_DOUBLE, &v, 0, &indicator));
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    return v;
  }
  if (kind == ParamType::kDateTime) {
    SQL_TIMESTAMP_STRUCT t{};
    stmt.Check(SQLGetData(stmt.get(), column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator));
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    return DateTime{t.year,
                    t.month,
                    t.day,
                    t.hour,
                    t.minute,
                    t.second,
                    static_cast<int>(t.fraction / 1000000u)};
  }
  // Text in pieces: SQL_SUCCESS_WITH_INFO says more follows.
  std::u16string text;
  char16_t piece[2048];
  for (;;) {
    // Each further call for the same column continues where the last one stopped.
    const SQLRETURN result =
        SQLGetData(stmt.get(), column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
    if (result == SQL_NO_DATA) break;
    stmt.Check(result);
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    // One unit of each piece is taken by the terminator the driver writes, leaving 2047 for text.
    const size_t whole = sizeof piece / sizeof(char16_t) - 1;
    // The indicator tells what was left before this call, not what was delivered. A text of 5000
    // units reports 10000 bytes and yields 2047 units, then 5906 bytes and 2047 units, then 1812
    // bytes and the last 906.
    const size_t units = indicator == SQL_NO_TOTAL || indicator / 2 > static_cast<SQLLEN>(whole)
                             ? whole
                             : static_cast<size_t>(indicator) / sizeof(char16_t);
    text.append(piece, units);
    // Units are compared with a limit in bytes. UTF-8 never needs fewer bytes than UTF-16 needs
    // units, so a text refused here is certainly too long, and reading stops before the rest is
    // fetched.
    if (text.size() > kMaxTextBytes) {
      throw StoreError(kErrorResultTooLarge, "a text in the result is too long for a reply");
    }
    if (result == SQL_SUCCESS) break;
  }
  return platform::Utf16ToUtf8(text);
}

// The measure by which ReadRows adds up a result: "abc" counts 8, a number, date-time or NULL 9.
size_t ValueSize(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return s->size() + 5;
  return 9;
}

// The rows of the statement's current result set, bounded by what one reply carries.
ResultSet ReadRows(const odbc::Statement& stmt) {
  ResultSet rows;
  SQLSMALLINT count = 0;
  stmt.Check(SQLNumResultCols(stmt.get(), &count));
  std::vector<SQLSMALLINT> types(count), scales(count);
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256] = {};
    SQLSMALLINT name_length = 0, nullable = 0;
    SQLULEN size = 0;
    // ODBC numbers columns from 1, the vectors from 0.
    stmt.Check(SQLDescribeCol(stmt.get(), c, name, sizeof name, &name_length, &types[c - 1], &size,
                              &scales[c - 1], &nullable));
    rows.columns.emplace_back(reinterpret_cast<const char*>(name));
  }
  size_t bytes = 0;
  for (;;) {
    const SQLRETURN result = SQLFetch(stmt.get());
    if (result == SQL_NO_DATA) break;
    stmt.Check(result);
    std::vector<Value> row;
    // Columns are read from left to right because many drivers let SQLGetData only move forward
    // within a row.
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      row.push_back(ReadColumn(stmt, c, types[c - 1], scales[c - 1]));
      bytes += ValueSize(row.back());
    }
    // Tested after each row, so an oversized result stops one row past the limit and is not
    // gathered whole in memory.
    if (bytes > kMaxPayloadBytes) {
      throw StoreError(kErrorResultTooLarge, "the result does not fit in one reply");
    }
    rows.rows.push_back(std::move(row));
  }
  return rows;
}

// Binds the statement's markers from the request's values, matched by name; every value sent
// must be used, as the SQLite store demands.
void BindRequest(const odbc::Statement& stmt, const SqlStatement& s,
                 const std::vector<Param>& values, std::deque<Bound>& slots) {
  // The slots sit in a deque because emplace_back leaves its existing elements in place; a vector
  // would move them and break the addresses already bound.
  for (size_t i = 0; i < s.params.size(); ++i) {
    const Param* found = nullptr;
    for (const Param& p : values) {
      // The loop runs on after a match, so the last of several values with the same name counts.
      if (SameName(p.name, s.params[i])) found = &p;
    }
    if (!found) throw StoreError(kErrorParameter, "no value for parameter :" + s.params[i]);
    Bind(stmt, static_cast<SQLUSMALLINT>(i + 1), found->value, slots.emplace_back(),
         SQL_PARAM_INPUT, std::nullopt);
  }
  for (const Param& p : values) {
    bool used = false;
    for (const std::string& name : s.params) used = used || SameName(name, p.name);
    if (!used)
      throw StoreError(kErrorParameter, "parameter " + p.name + " is not in the statement");
  }
}

// True when the driver has nothing more to give after this error: the link or the time is gone,
// or the statement holds no results any more.
bool EndsTheResults(const odbc::Diagnostic& d) {
  return d.state.rfind("08", 0) == 0 || d.state == "HYT00" || d.state == "HYT01" ||
         d.state == "HY008" || d.state == "HY010";
}

// What one request produced, read by ReadEveryResult.
struct Results {
  ResultSet rows;       // the first result set, when asked for
  int64_t changes = 0;  // the first row count
};

// Reads every result of an executed request, in order, until the driver has none left:
// SQL Server runs the rest of a batch or a procedure only as its results are read, cancels what
// is unread when the statement is closed, and sets output parameters after the last one. An
// error may come in any result; the first is thrown once all are read, with the database's own
// number and text, whether the driver returned it as a failure or, for one statement of a batch
// while the others ran, beside a success. Informational messages (PRINT, row counts) are no
// errors. `executed` is what the execution returned.
Results ReadEveryResult(const odbc::Statement& stmt, SQLRETURN executed, bool want_rows) {
  Results out;
  bool rows_taken = false;
  bool counted = false;
  std::optional<odbc::Diagnostic> first_error;
  std::optional<odbc::Diagnostic> last_error;
  // SQL_NO_DATA from the execution is a searched change that touched no row: a result still.
  for (SQLRETURN result = executed == SQL_NO_DATA ? SQL_SUCCESS : executed; result != SQL_NO_DATA;
       result = SQLMoreResults(stmt.get())) {
    if (result == SQL_ERROR) {
      odbc::Diagnostic d = stmt.LastDiagnostic();
      // A driver that repeats one error has nothing after it.
      const bool repeated = last_error && last_error->state == d.state &&
                            last_error->native == d.native && last_error->text == d.text;
      if (!first_error) first_error = d;
      if (repeated || EndsTheResults(d)) break;
      last_error = std::move(d);
      continue;
    }
    stmt.Check(result);  // SQL_INVALID_HANDLE, SQL_STILL_EXECUTING, SQL_NEED_DATA
    last_error.reset();
    if (result == SQL_SUCCESS_WITH_INFO && !first_error) first_error = stmt.ErrorDiagnostic();
    SQLSMALLINT columns = 0;
    stmt.Check(SQLNumResultCols(stmt.get(), &columns));
    if (columns > 0) {
      if (want_rows && !rows_taken) out.rows = ReadRows(stmt);
      rows_taken = rows_taken || want_rows;
    } else if (!counted) {
      SQLLEN changed = -1;
      stmt.Check(SQLRowCount(stmt.get(), &changed));
      counted = changed >= 0;
      out.changes = counted ? changed : 0;
    }
  }
  if (first_error) throw odbc::Error(*first_error);
  return out;
}

// The recalculation is the one EXEC statement the programs send; it has a time limit of its own.
bool IsExec(std::string_view sql) {
  const auto tokens = Tokenize(sql);
  return !tokens.empty() && (tokens[0].IsWord("exec") || tokens[0].IsWord("execute"));
}

}  // namespace

// Turns "DSN=hrm;UID=app;PWD=x" into "DSN=hrm;UID=app;PWD=***;". Each pair is closed with ';', the
// last one too, even if the input had none there.
std::string MaskedConnectionString(const std::string& connection_string) {
  // KEY=value pairs separated by ';'; a value in braces may hold ';' itself.
  std::string out;
  size_t i = 0;
  const std::string& s = connection_string;
  while (i < s.size()) {
    const size_t equals = s.find('=', i);
    // A tail without '=' is not a pair and is left out of the result.
    if (equals == std::string::npos) break;
    const std::string key = Lower(s.substr(i, equals - i));
    size_t end = equals + 1;
    if (end < s.size() && s[end] == '{') {
      // The search for ';' starts after the closing brace, so "PWD={a;b}" is masked as one value.
      // Without a closing brace the value runs to the end of the string.
      end = s.find('}', end);
      end = end == std::string::npos ? s.size() : end + 1;
    }
    end = std::min(s.find(';', end), s.size());
    // Looks for the words anywhere in the lower-cased key, so keys such as SSLPassword are masked
    // as well.
    const bool secret =
        key.find("pwd") != std::string::npos || key.find("password") != std::string::npos;
    out += secret ? s.substr(i, equals + 1 - i) + "***" : s.substr(i, end - i);
    out += ';';
    i = end + 1;
  }
  return out;
}

OdbcSession::OdbcSession(std::shared_ptr<const odbc::Environment> env, const OdbcSettings& settings)
    : env_(std::move(env)), settings_(settings) {
  // Connects at once, so wrong settings or an unreachable server fail when the session is opened
  // rather than at its first request. Guarded turns the failure into a StoreError.
  Guarded([this] { return Link().get(); });
}

const odbc::Connection& OdbcSession::Link() {
  if (connection_ && !connection_->Alive()) connection_.reset();
  if (!connection_) {
    connection_.emplace(*env_, settings_.connection_string, settings_.login_timeout);
    if (settings_.dialect == OdbcDialect::kPostgresql) PinQuoting(*connection_);
  }
  return *connection_;
}

// Runs action and rethrows an odbc::Error as a StoreError with a code for the client. Other
// StoreErrors raised inside, such as a result that is too large, pass through unchanged because
// only the derived class is caught. A failed action is not run again here; a lost link is merely
// dropped, and the next call of Link connects anew.
template <typename Action>
auto OdbcSession::Guarded(Action action) -> decltype(action()) {
  try {
    return action();
  } catch (const odbc::Error& e) {
    // By now the action's locals are destroyed, so its statement handles were freed before the
    // connection they belong to is closed.
    if (e.ConnectionLost() || (connection_ && !connection_->Alive())) connection_.reset();
    const int32_t native = e.diagnostic().native;
    // SQL Server's error numbers mean something to a site; other drivers' do not.
    const int32_t code =
        settings_.dialect == OdbcDialect::kSqlServer && native > 0 ? native : kErrorSql;
    throw StoreError(code, e.what());
  }
}

OdbcSession::Outcome OdbcSession::RunOne(std::string_view sql, const std::vector<Param>& params,
                                         bool want_rows) {
  SqlStatement statement;
  if (settings_.dialect == OdbcDialect::kSqlServer) {
    statement = PassThrough(sql);
  } else {
    const auto statements = TranslateScript(sql, SqlDialect::kPostgresql);
    if (statements.size() != 1) {
      throw StoreError(kErrorUnsupportedSql,
                       statements.empty() ? "empty SQL text" : "one statement per request");
    }
    if (const auto* exec = std::get_if<ExecStatement>(&statements[0])) {
      const auto& declared = Signature(exec->procedure, false);
      return {OutputsAsRow(Call(exec->procedure, declared, ExecArguments(*exec, declared, params),
                                settings_.recalc_timeout)),
              0};
    }
    statement = std::get<SqlStatement>(statements[0]);
  }
  const auto limit = IsExec(sql) ? settings_.recalc_timeout : settings_.query_timeout;
  return Guarded([&] {
    odbc::Statement stmt(Link(), limit);
    std::deque<Bound> slots;
    BindRequest(stmt, statement, params, slots);
    std::u16string text = platform::Utf8ToUtf16(statement.sql);
    const SQLRETURN executed = SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                              static_cast<SQLINTEGER>(text.size()));
    Results results = ReadEveryResult(stmt, executed, want_rows);
    return Outcome{std::move(results.rows), results.changes};
  });
}

ResultSet OdbcSession::Query(std::string_view sql, const std::vector<Param>& params) {
  return RunOne(sql, params, true).rows;
}

int64_t OdbcSession::Execute(std::string_view sql, const std::vector<Param>& params) {
  return RunOne(sql, params, false).changes;
}

std::vector<ParamInfo> OdbcSession::ReadProcedureParams(const std::string& name) {
  // Comes before any catalog query, so a malformed name is answered as an unknown procedure
  // without asking the database.
  RequireProcedureName(name);
  // PostgreSQL keeps unquoted names in lower case, as CALL looks them up.
  const std::string pattern =
      CatalogPattern(settings_.dialect == OdbcDialect::kPostgresql ? Lower(name) : name);
  return Guarded([&] {
    // The catalog functions take a non-const pointer but only read the pattern, which stays alive
    // in the enclosing function.
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(pattern.c_str()));
    {
      // A procedure without parameters and one that does not exist could both yield no parameter
      // rows, so existence is asked first. The inner block frees this statement before the second
      // one opens on the same connection.
      odbc::Statement stmt(Link(), settings_.query_timeout);
      stmt.Check(SQLProcedures(stmt.get(), nullptr, 0, nullptr, 0, text, SQL_NTS));
      if (ReadRows(stmt).rows.empty()) {
        throw StoreError(kErrorNoSuchProcedure, "no procedure named " + name);
      }
    }
    odbc::Statement stmt(Link(), settings_.query_timeout);
    stmt.Check(SQLProcedureColumns(stmt.get(), nullptr, 0, nullptr, 0, text, SQL_NTS, nullptr, 0));
    std::vector<ParamInfo> params;
    // COLUMN_NAME, COLUMN_TYPE, DATA_TYPE are the 4th to 6th columns of the catalog's answer.
    for (const auto& row : ReadRows(stmt).rows) {
      // A direction that cannot be read as a number equals none of the constants below, so such a
      // row is skipped.
      const auto direction = ValueToInteger(row.at(4));
      ParamInfo p;
      // SQL Server names them with their '@', other databases without.
      const std::string name = ValueToText(row.at(3));
      p.name = name.starts_with('@') ? name : std::string(1, '@').append(name);
      // A missing type code becomes 0, which TypeOfSql reads as text.
      p.type = TypeOfSql(static_cast<SQLSMALLINT>(ValueToInteger(row.at(5)).value_or(0)));
      if (direction == SQL_PARAM_INPUT) {
        p.direction = ParamDirection::kIn;
      } else if (direction == SQL_PARAM_INPUT_OUTPUT) {
        p.direction = ParamDirection::kInOut;
      } else if (direction == SQL_PARAM_OUTPUT) {
        p.direction = ParamDirection::kOut;
      } else {
        continue;  // the return value or result columns: no parameter of the call
      }
      params.push_back(std::move(p));
    }
    return params;
  });
}

const std::vector<ParamInfo>& OdbcSession::Signature(const std::string& name, bool refresh) {
  // The cache ignores case: "SaveTimcda" and "saveTIMCDA" share one entry.
  const std::string key = Lower(name);
  auto found = signatures_.find(key);
  if (found != signatures_.end() && !refresh) return found->second;
  // Bounded: a client asking for ever new names must not grow the session.
  if (signatures_.size() >= 64) signatures_.clear();
  // The right side is evaluated first, so when the read throws, no empty signature is left behind
  // under the key. The returned reference ends with the next clear, and a refresh changes what it
  // refers to.
  return signatures_[key] = ReadProcedureParams(name);
}

std::vector<ParamInfo> OdbcSession::DescribeProcedure(std::string_view name) {
  return Signature(std::string(name), false);
}

std::vector<Param> OdbcSession::CallProcedure(std::string_view name,
                                              const std::vector<Param>& params) {
  const std::string key(name);
  const std::vector<ParamInfo> cached = Signature(key, false);
  try {
    return Call(key, cached, params, settings_.query_timeout);
  } catch (const StoreError& e) {
    if (!connection_) throw;
    // The procedure may have been redefined since its parameters were read: read them again,
    // and call once more only when they changed.
    if (Signature(key, true) == cached) throw;
    return Call(key, Signature(key, false), params, settings_.query_timeout);
  }
}

std::vector<Param> OdbcSession::Call(const std::string& name,
                                     const std::vector<ParamInfo>& declared,
                                     const std::vector<Param>& params, std::chrono::seconds limit) {
  RequireProcedureName(name);
  // The values in declared order, matched by name; outputs not sent start as NULL.
  std::vector<Value> values(declared.size());
  std::vector<bool> given(declared.size(), false);
  for (const Param& p : params) {
    size_t i = 0;
    while (i < declared.size() && !SameName(declared[i].name, p.name)) ++i;
    if (i == declared.size())
      throw StoreError(kErrorParameter, name + " has no parameter " + p.name);
    if (given[i]) throw StoreError(kErrorParameter, name + ": " + p.name + " given twice");
    values[i] = Coerced(p.value, declared[i].type, p.name);
    given[i] = true;
  }
  for (size_t i = 0; i < declared.size(); ++i) {
    if (!given[i] && declared[i].direction != ParamDirection::kOut) {
      throw StoreError(kErrorParameter, name + " expects parameter " + declared[i].name);
    }
  }
  const bool postgresql = settings_.dialect == OdbcDialect::kPostgresql;
  std::string markers;
  for (size_t i = 0; i < declared.size(); ++i) markers += i == 0 ? "?" : ", ?";
  // PostgreSQL's driver turns the call escape into a function call, which a procedure refuses;
  // its CALL answers the INOUT values as one row instead.
  const std::string sql =
      postgresql ? "CALL " + name + "(" + markers + ")" : "{call " + name + "(" + markers + ")}";
  return Guarded([&] {
    odbc::Statement stmt(Link(), limit);
    std::deque<Bound> slots;
    for (size_t i = 0; i < declared.size(); ++i) {
      const ParamDirection d = declared[i].direction;
      // A T-SQL OUTPUT parameter takes a value in as well: one given is sent.
      const SQLSMALLINT io = postgresql || d == ParamDirection::kIn    ? SQL_PARAM_INPUT
                             : d == ParamDirection::kInOut || given[i] ? SQL_PARAM_INPUT_OUTPUT
                                                                       : SQL_PARAM_OUTPUT;
      Bind(stmt, static_cast<SQLUSMALLINT>(i + 1), values[i], slots.emplace_back(), io,
           declared[i].type);
    }
    std::u16string text = platform::Utf8ToUtf16(sql);
    const SQLRETURN executed = SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                              static_cast<SQLINTEGER>(text.size()));
    // Output parameters are set once every result the procedure produced has been read;
    // PostgreSQL's CALL answers them as its one row instead.
    const ResultSet row = ReadEveryResult(stmt, executed, postgresql).rows;
    std::vector<Param> outputs;
    for (size_t i = 0; i < declared.size(); ++i) {
      if (declared[i].direction == ParamDirection::kIn) continue;
      Value v;
      if (!postgresql) {
        v = ReadBound(slots[i], declared[i].type);
      } else if (const auto column = row.FindColumn(BareName(declared[i].name));
                 column && !row.rows.empty()) {
        v = Coerced(row.rows[0][*column], declared[i].type, declared[i].name);
      }
      outputs.push_back({declared[i].name, std::move(v)});
    }
    return outputs;
  });
}

OdbcStore::OdbcStore(OdbcSettings settings)
    : settings_(std::move(settings)), env_(std::make_shared<odbc::Environment>()) {
  // Opens one session and drops it again, so a store that cannot reach its database fails at
  // construction.
  OdbcSession probe(env_, settings_);
}

std::unique_ptr<StoreSession> OdbcStore::OpenSession() const {
  // Each session makes its own connection; the environment is shared and lives as long as the
  // store or any session holds it.
  return std::make_unique<OdbcSession>(env_, settings_);
}

std::string OdbcStore::Describe() const {
  // The connection string goes in masked, since it may carry a password.
  return "ODBC " + MaskedConnectionString(settings_.connection_string) + " (" +
         (settings_.dialect == OdbcDialect::kPostgresql ? "postgresql" : "sqlserver") + " dialect)";
}

}  // namespace dataserver
