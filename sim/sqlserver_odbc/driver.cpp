// A test-only ODBC driver that answers as SQL Server does: it plays the result streams of a script
// (result_script.h) named in the connection string, and writes what the client made of them to a
// journal file, so that a test sees which results were read, cancelled or timed out.
//
// Connection string keys: Script=FILE (required), Journal=FILE (optional). Journal lines:
//   exec SQL<TAB>INPUTS     a request as executed, with its input values
//   error SQL               an error result reached
//   end SQL                 every result read: output parameters set
//   cancelled SQL           the statement closed with results unread (SQL Server cancels them)
//   timeout SQL             the request ran past the statement's query time-out
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/plain_text.h"
#include "platform/unicode.h"
#include "sim/sqlserver_odbc/result_script.h"

namespace sim::sqlserver {
namespace {

// Plays a scripted request to an ODBC client through the same calls a real server's driver would
// get. SQLDriverConnect loads the script into the connection; an execution or catalog call hands a
// request to Play, and Advance walks its steps to the next result, which SQLFetch and SQLGetData
// then read. The exported functions check the handle and leave the work to shared helpers, the
// narrow and W forms differing mainly in text conversion. Output parameters are written only by
// Finish, once the last step has been passed, so a client must call SQLMoreResults to the end to
// see them.
constexpr const char* kPrefix = "[HRM Script][SQL Server]";

// One diagnostic record as SQLGetDiagRec hands it out: `state` is the five-character SQLSTATE,
// `native` the server's own error number, left 0 where the driver has none to give.
struct Diag {
  std::string state;
  SQLINTEGER native = 0;
  std::string text;
};

// What every ODBC handle begins with. Clients hold it as a void pointer, and `type` is how a call
// tells whether it was given the right kind. The destructor is virtual because SQLFreeHandle
// deletes through this base, and Handle must stay the first base so that the void pointer can be
// read back as a Handle.
struct Handle {
  explicit Handle(SQLSMALLINT t) : type(t) {}
  virtual ~Handle() = default;
  SQLSMALLINT type;
  std::vector<Diag> diags;
};

// The environment carries nothing but its type and diagnostics; a connection can only be allocated
// under one.
struct Env : Handle {
  Env() : Handle(SQL_HANDLE_ENV) {}
};

// A connection owns the parsed script its statements play from, so it must outlive them: a
// statement keeps pointers into `script` and writes to `journal` even while it is being freed.
struct Dbc : Handle {
  Dbc() : Handle(SQL_HANDLE_DBC) {}
  Script script;
  std::string journal;
  bool connected = false;
};

// A parameter as SQLBindParameter described it. Only the caller's pointers are kept: input is read
// when the statement executes and output is written when its last result has been passed, so the
// buffers must stay valid until then. `capacity` is in bytes, for wide text too.
struct Binding {
  SQLSMALLINT io = SQL_PARAM_INPUT;
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLPOINTER data = nullptr;
  SQLLEN capacity = 0;
  SQLLEN* indicator = nullptr;
};

// A statement and its place in the request it plays. `next` is the step Advance will take next,
// `current` the result the client is looking at, and `row` and the read fields the place within
// that result.
struct Stmt : Handle {
  explicit Stmt(Dbc* d) : Handle(SQL_HANDLE_STMT), dbc(d) {}
  Dbc* dbc;
  SQLULEN timeout = 0;  // seconds; 0: none
  std::map<SQLUSMALLINT, Binding> params;
  // The request being played: one of the script's, or a catalog answer made for it.
  const Request* request = nullptr;
  // Held by the statement because `request` points at it while a catalog answer is played; a local
  // of the catalog function would be gone by the first fetch.
  Request catalog;
  std::string sql;
  size_t next = 0;
  bool pending = false;  // results not yet all read
  // Null when there is no result to look at: before an execution, after a close, an error or the
  // end.
  const Step* current = nullptr;
  // -1 unless the current result is a plain row count.
  SQLLEN row_count = -1;
  size_t row = 0;  // 1-based once fetched
  // 0 means that no column of this row has been read yet, which works because columns count from
  // 1.
  SQLUSMALLINT read_column = 0;
  // In wide reads this counts UTF-16 units rather than bytes. The value npos marks a column given
  // completely, so that the next read of it reports SQL_NO_DATA.
  size_t read_offset = 0;  // bytes of the column's value already given by SQLGetData
  // Set once per request, not per result, so the query time-out covers the whole request.
  std::chrono::steady_clock::time_point started;
};

// Shared by all connections, since several of them may append to the same journal file from
// different threads.
std::mutex journal_mutex;

// Opens, appends and closes the file for each line, so a test can read the journal while the
// client is still running. Without a Journal key nothing is written.
void Journal(const Dbc& dbc, const std::string& line) {
  if (dbc.journal.empty()) return;
  std::lock_guard lock(journal_mutex);
  std::ofstream(dbc.journal, std::ios::app) << line << "\n";
}

// Adds an error record to the handle and returns SQL_ERROR, so that callers can write `return
// Fail(...)`. Earlier records stay; it is the entry functions that clear them.
SQLRETURN Fail(Handle* h, const std::string& state, const std::string& text,
               SQLINTEGER native = 0) {
  h->diags.push_back({state, native, kPrefix + text});
  return SQL_ERROR;
}

// The handle as a T, or null when it is null or of another kind. The caller must pass a `type`
// that belongs to T, as the cast itself checks nothing.
template <typename T>
T* As(SQLHANDLE h, SQLSMALLINT type) {
  auto* base = static_cast<Handle*>(h);
  return base != nullptr && base->type == type ? static_cast<T*>(base) : nullptr;
}

// --- text between the driver's UTF-8 and the caller's buffers ---

std::string FromWide(const SQLWCHAR* text, SQLINTEGER length) {
  // ODBC lets a caller leave out a text argument by passing null; that reads as empty text here.
  // `length` counts UTF-16 units, not bytes, or is SQL_NTS for text that ends at its terminator.
  if (text == nullptr) return {};
  if (length == SQL_NTS) {
    length = 0;
    while (text[length] != 0) ++length;
  }
  return platform::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)));
}

// The narrow counterpart of FromWide: the bytes are taken over as they are, with no change of
// encoding.
std::string FromNarrow(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return {};
  const auto* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<size_t>(length));
}

// Copies `text` with its terminator into a buffer of `room` characters; the length in characters.
template <typename Char, typename Length>
SQLRETURN CopyOut(const std::basic_string<Char>& text, Char* buffer, SQLLEN room, Length* length) {
  // The length reported is that of the whole text, even when less fits, so a caller can size a
  // second buffer. For "abcdef" and a room of 4 the buffer gets "abc" and its terminator, the
  // length is 6 and the result SQL_SUCCESS_WITH_INFO.
  if (length != nullptr) *length = static_cast<Length>(text.size());
  // A call without a buffer only asks for the length and counts as a success.
  if (buffer == nullptr || room <= 0) return SQL_SUCCESS;
  const size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// `length` is a template parameter because ODBC functions differ in its width: SQLSMALLINT for
// names and messages, SQLLEN for column data.
SQLRETURN CopyNarrow(const std::string& text, SQLCHAR* buffer, SQLLEN room, auto* length) {
  return CopyOut(text, reinterpret_cast<char*>(buffer), room, length);
}

// Room and length are in UTF-16 units. Callers whose ODBC function speaks of bytes halve the room
// before the call and double the length after it.
SQLRETURN CopyWide(const std::string& text, SQLWCHAR* buffer, SQLLEN room, auto* length) {
  return CopyOut(platform::Utf8ToUtf16(text), reinterpret_cast<char16_t*>(buffer), room, length);
}

// --- values ---

bool ParseTime(const std::string& text, SQL_TIMESTAMP_STRUCT& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // Three fields are enough, so a date alone is midnight: "2024-05-01" gives 3 matches and leaves
  // the time at 0. With "2024-05-01 08:30:00.120" all 7 match, and 120 milliseconds become
  // 120000000 in the fraction, which ODBC counts in nanoseconds.
  const int got = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
  if (got < 3) return false;
  t = {static_cast<SQLSMALLINT>(y),
       static_cast<SQLUSMALLINT>(mo),
       static_cast<SQLUSMALLINT>(d),
       static_cast<SQLUSMALLINT>(h),
       static_cast<SQLUSMALLINT>(mi),
       static_cast<SQLUSMALLINT>(s),
       static_cast<SQLUINTEGER>(ms) * 1000000u};
  return true;
}

// Whole seconds only: the fraction does not appear in the journal.
std::string TimeText(const SQL_TIMESTAMP_STRUCT& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// A bound parameter's input value as text, for the journal.
std::string InputText(const Binding& b) {
  // Without an indicator the value is taken as present and, for text, as ending at its terminator.
  const SQLLEN indicator = b.indicator ? *b.indicator : SQL_NTS;
  if (indicator == SQL_NULL_DATA) return "NULL";
  switch (b.c_type) {
    case SQL_C_SBIGINT:
      return std::to_string(*static_cast<const SQLBIGINT*>(b.data));
    case SQL_C_SLONG:
    case SQL_C_LONG:
      return std::to_string(*static_cast<const SQLINTEGER*>(b.data));
    case SQL_C_DOUBLE:
      return std::to_string(*static_cast<const double*>(b.data));
    case SQL_C_TYPE_TIMESTAMP:
      return TimeText(*static_cast<const SQL_TIMESTAMP_STRUCT*>(b.data));
    case SQL_C_WCHAR:
      // The indicator gives bytes while FromWide wants UTF-16 units, so 10 bytes are 5 units.
      // SQL_NTS is a marker and must not be halved.
      return FromWide(static_cast<const SQLWCHAR*>(b.data),
                      indicator == SQL_NTS ? SQL_NTS : static_cast<SQLINTEGER>(indicator / 2));
    default:
      return FromNarrow(static_cast<const SQLCHAR*>(b.data),
                        indicator == SQL_NTS ? SQL_NTS : static_cast<SQLINTEGER>(indicator));
  }
}

// Writes an output value into a parameter bound for output.
void WriteOutput(const Binding& b, const Field& value) {
  // NULL is told through the indicator alone; the data buffer keeps what it held.
  if (!value) {
    if (b.indicator) *b.indicator = SQL_NULL_DATA;
    return;
  }
  SQLLEN length = 0;
  switch (b.c_type) {
    case SQL_C_SBIGINT:
      *static_cast<SQLBIGINT*>(b.data) = std::stoll(*value);
      break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
      *static_cast<SQLINTEGER*>(b.data) = std::stoi(*value);
      break;
    case SQL_C_DOUBLE:
      *static_cast<double*>(b.data) = std::stod(*value);
      break;
    case SQL_C_TYPE_TIMESTAMP:
      ParseTime(*value, *static_cast<SQL_TIMESTAMP_STRUCT*>(b.data));
      break;
    case SQL_C_WCHAR:
      // `capacity` is in bytes and CopyWide counts units, hence the halving here and the doubling
      // of the length that goes into the indicator.
      CopyWide(*value, static_cast<SQLWCHAR*>(b.data), b.capacity / 2, &length);
      length *= 2;
      break;
    default:
      CopyNarrow(*value, static_cast<SQLCHAR*>(b.data), b.capacity, &length);
      break;
  }
  if (b.indicator) *b.indicator = length;
}

// --- the result stream ---

void Close(Stmt& s) {
  // `pending` is cleared only by Finish, a time-out or this function. A client that fetched every
  // row but did not call SQLMoreResults to the end is therefore journaled as cancelled too, and
  // its output parameters stay unset.
  if (s.pending) Journal(*s.dbc, "cancelled " + s.sql);
  s.pending = false;
  s.current = nullptr;
  // With no request, SQLMoreResults answers SQL_NO_DATA until the next execution.
  s.request = nullptr;
}

// Waits `ms` milliseconds of the server's work; false when the query time-out ran out first.
bool Work(const Stmt& s, std::int64_t ms) {
  // The deadline counts from the start of the request. With a time-out of 1 second and two sleeps
  // of 600 ms played in a row, the first ends at 600 ms; the second would end at 1200 ms, so it
  // waits only until 1000 ms and returns false.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (s.timeout > 0) {
    const auto deadline = s.started + std::chrono::seconds(s.timeout);
    if (deadline < until) {
      std::this_thread::sleep_until(deadline);
      return false;
    }
  }
  std::this_thread::sleep_until(until);
  return true;
}

// Every result read: the output parameters hold their values.
void Finish(Stmt& s) {
  // Cleared first so that a later Close writes no "cancelled" line and no further Advance finishes
  // the request again.
  s.pending = false;
  for (const Output& o : s.request->outputs) {
    const auto found = s.params.find(static_cast<SQLUSMALLINT>(o.parameter));
    // Outputs the client did not bind, or bound for input only, are passed over in silence.
    if (found != s.params.end() && found->second.io != SQL_PARAM_INPUT)
      WriteOutput(found->second, o.value);
  }
  Journal(*s.dbc, "end " + s.sql);
}

// Moves to the next result, as SQLExecDirect and SQLMoreResults do.
SQLRETURN Advance(Stmt& s) {
  // The previous result is given up before anything else, so after an error or at the end no stale
  // rows can be fetched.
  s.current = nullptr;
  s.row = 0;
  s.row_count = -1;
  s.read_column = 0;
  std::vector<Diag> infos;
  // Puts the messages gathered on the way in front of an error already recorded, which keeps the
  // script's order: one info step and then an error give the info as record 1 and the error as
  // record 2. Messages turn a plain success into SQL_SUCCESS_WITH_INFO but never soften an error.
  const auto with_infos = [&](SQLRETURN plain) {
    s.diags.insert(s.diags.begin(), infos.begin(), infos.end());
    return infos.empty() || plain == SQL_ERROR ? plain : SQL_SUCCESS_WITH_INFO;
  };
  // Info and sleep steps are passed on the way; rows, selects and errors each stop the loop,
  // because the client sees each of them as a result of its own.
  while (s.pending && s.next < s.request->steps.size()) {
    const Step& step = s.request->steps[s.next++];
    switch (step.kind) {
      case Step::Kind::kInfo:
        infos.push_back({step.message.state, step.message.number, kPrefix + step.message.text});
        break;
      case Step::Kind::kSleep:
        if (!Work(s, step.count)) {
          // A timed-out request is over: its remaining steps are not played, its outputs are not
          // set, and a later Close does not report it as cancelled as well.
          s.pending = false;
          Journal(*s.dbc, "timeout " + s.sql);
          Fail(&s, "HYT00", "Query timeout expired");
          return with_infos(SQL_ERROR);
        }
        break;
      case Step::Kind::kRows:
        // A count without columns: SQLNumResultCols gives 0 for it and SQLFetch refuses it.
        s.row_count = static_cast<SQLLEN>(step.count);
        s.current = &step;
        return with_infos(SQL_SUCCESS);
      case Step::Kind::kSelect:
        s.current = &step;
        return with_infos(SQL_SUCCESS);
      case Step::Kind::kError:
        Journal(*s.dbc, "error " + s.sql);
        Fail(&s, step.message.state, step.message.text, step.message.number);
        // `next` has already moved past this step, so equality means that the error was the last
        // one. The request then ends here and Play reports SQL_ERROR; with steps left, `pending`
        // stays true and SQLMoreResults can go on to them.
        if (s.next == s.request->steps.size()) Finish(s);
        return with_infos(SQL_ERROR);
    }
  }
  // Reached only by running out of steps. After a time-out or an earlier Finish `pending` is
  // false, and the call just repeats SQL_NO_DATA.
  if (s.pending) Finish(s);
  return SQL_NO_DATA;
}

// Starts `request` on the statement and moves to its first result. Only the address of the request
// is kept, so it must live in the script or in the statement's `catalog`; `sql` is the name the
// journal uses for it.
SQLRETURN Play(Stmt& s, const Request& request, std::string sql) {
  // Must come before `sql` is replaced, since the "cancelled" line names the old request.
  Close(s);
  s.request = &request;
  s.sql = std::move(sql);
  s.next = 0;
  s.pending = true;
  // Set before Advance, because sleeps ahead of the first result already count against the
  // time-out.
  s.started = std::chrono::steady_clock::now();
  const SQLRETURN result = Advance(s);
  // A request without results still succeeds; its end came with the execution.
  if (result == SQL_NO_DATA) return SQL_SUCCESS;
  // The first statement of a batch failed and the others run: the execution succeeds with the
  // error beside it, as the ODBC reference allows, so that the rest can be read.
  if (result == SQL_ERROR && s.pending) return SQL_SUCCESS_WITH_INFO;
  return result;
}

// Looks the text up in the connection's script and plays what it finds. The "exec" line is written
// before the lookup, so a request nobody scripted shows in the journal as well.
SQLRETURN Execute(Stmt& s, std::string sql) {
  std::string inputs;
  for (const auto& [index, b] : s.params) {
    // The map keeps parameters in order of their number, whatever the order of binding, so the
    // line is predictable: an integer 42 bound as 1 and a null bound as 3 give "1=42;3=NULL;".
    if (b.io != SQL_PARAM_OUTPUT) inputs += std::to_string(index) + "=" + InputText(b) + ";";
  }
  Journal(*s.dbc, "exec " + sql + "\t" + inputs);
  const Request* request = s.dbc->script.Find(sql);
  if (request == nullptr) {
    return Fail(&s, "42000", "no result is scripted for: " + sql, 2812);
  }
  return Play(s, *request, std::move(sql));
}

// A catalog name pattern as literal text: the escapes dropped.
std::string Unescaped(const std::string& pattern) {
  // "get\_staff" becomes "get_staff". A backslash at the very end has nothing to escape and is
  // kept, and an unescaped wildcard is treated as an ordinary character.
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    out += pattern[i];
  }
  return out;
}

// Answers with the first three columns of the ODBC result for SQLProcedures. A name the script
// does not know gives an empty result set, not an error. The ";1" is the procedure number SQL
// Server appends to names in its catalog answers.
SQLRETURN Procedures(Stmt& s, const std::string& pattern) {
  s.catalog = {};
  Step step;
  step.kind = Step::Kind::kSelect;
  for (const char* name : {"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME"})
    step.columns.push_back({name, ColumnType::kText});
  if (const Procedure* p = s.dbc->script.FindProcedure(Unescaped(pattern))) {
    step.rows.push_back({"hrm", "dbo", p->name + ";1"});
  }
  s.catalog.steps.push_back(std::move(step));
  return Play(s, s.catalog, "catalog procedures " + pattern);
}

// The SQL type told to the client for a script column, used both for describing results and for
// the DATA_TYPE of procedure parameters.
int DataType(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger:
      return SQL_INTEGER;
    case ColumnType::kDateTime:
      return SQL_TYPE_TIMESTAMP;
    case ColumnType::kText:
      break;
  }
  return SQL_WVARCHAR;
}

// Lists a procedure's parameters under the first seven columns ODBC defines for this call, in
// their standard order, so clients that read by position find them. An unknown name gives no rows.
SQLRETURN ProcedureColumns(Stmt& s, const std::string& pattern) {
  s.catalog = {};
  Step step;
  step.kind = Step::Kind::kSelect;
  step.columns = {{"PROCEDURE_CAT", ColumnType::kText},  {"PROCEDURE_SCHEM", ColumnType::kText},
                  {"PROCEDURE_NAME", ColumnType::kText}, {"COLUMN_NAME", ColumnType::kText},
                  {"COLUMN_TYPE", ColumnType::kInteger}, {"DATA_TYPE", ColumnType::kInteger},
                  {"TYPE_NAME", ColumnType::kText}};
  if (const Procedure* p = s.dbc->script.FindProcedure(Unescaped(pattern))) {
    const std::string name = p->name + ";1";
    // SQL Server lists the return value first.
    step.rows.push_back({"hrm", "dbo", name, "@RETURN_VALUE", std::to_string(SQL_RETURN_VALUE),
                         std::to_string(SQL_INTEGER), "int"});
    for (const ProcedureParam& param : p->params) {
      // Parameter directions go out as ODBC's own numbers, written as text because script fields
      // are text; SQLGetData converts them when the client asks for an integer.
      const int io = param.direction == Direction::kIn    ? SQL_PARAM_INPUT
                     : param.direction == Direction::kOut ? SQL_PARAM_OUTPUT
                                                          : SQL_PARAM_INPUT_OUTPUT;
      step.rows.push_back({"hrm", "dbo", name, param.name, std::to_string(io),
                           std::to_string(DataType(param.type)), "t"});
    }
  }
  s.catalog.steps.push_back(std::move(step));
  return Play(s, s.catalog, "catalog columns " + pattern);
}

// The field of the fetched row, or null when there is no select, no row fetched yet, or no such
// column. Rows and columns both count from 1 here and are shifted for the vectors. Only the column
// list is checked, so each row must be as wide as it.
const Field* CurrentField(Stmt& s, SQLUSMALLINT column) {
  if (s.current == nullptr || s.current->kind != Step::Kind::kSelect || s.row == 0 ||
      s.row > s.current->rows.size() || column == 0 || column > s.current->columns.size()) {
    return nullptr;
  }
  return &s.current->rows[s.row - 1][column - 1];
}

// Gives one column's value in the type asked for. Text may be taken in pieces by repeated calls on
// the same column; moving to another column starts that one from its beginning.
SQLRETURN GetData(Stmt& s, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                  SQLLEN capacity, SQLLEN* indicator) {
  const Field* field = CurrentField(s, column);
  if (field == nullptr) return Fail(&s, "07009", "no such column or row");
  if (s.read_column != column) {
    s.read_column = column;
    s.read_offset = 0;
  } else if (s.read_offset == std::string::npos) {
    // The value was already given whole. Loops that read in pieces end on this answer.
    return SQL_NO_DATA;
  }
  if (!*field) {
    if (indicator) *indicator = SQL_NULL_DATA;
    // A null counts as given too, so a second read of it reports SQL_NO_DATA.
    s.read_offset = std::string::npos;
    return SQL_SUCCESS;
  }
  const std::string& text = **field;
  SQLLEN length = 0;
  SQLRETURN result = SQL_SUCCESS;
  try {
    switch (c_type) {
      case SQL_C_SBIGINT:
        *static_cast<SQLBIGINT*>(target) = std::stoll(text);
        length = sizeof(SQLBIGINT);
        break;
      case SQL_C_SLONG:
      case SQL_C_LONG:
        *static_cast<SQLINTEGER*>(target) = std::stoi(text);
        length = sizeof(SQLINTEGER);
        break;
      case SQL_C_DOUBLE:
        *static_cast<double*>(target) = std::stod(text);
        length = sizeof(double);
        break;
      case SQL_C_TYPE_TIMESTAMP:
        if (!ParseTime(text, *static_cast<SQL_TIMESTAMP_STRUCT*>(target)))
          return Fail(&s, "22018", "not a date and time: " + text);
        length = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
      case SQL_C_WCHAR: {
        // In pieces: the rest of the value from where the last call stopped.
        const std::u16string whole = platform::Utf8ToUtf16(text);
        // With "HELLO" and a buffer of 8 bytes, room for 4 units, the first call gives "HEL" and
        // length 10, the second "LO" and length 4, the third SQL_NO_DATA. The length is that of
        // what was left before the call, in bytes.
        const std::u16string rest = whole.substr(std::min(s.read_offset, whole.size()));
        SQLLEN units = 0;
        result = CopyOut(rest, static_cast<char16_t*>(target), capacity / 2, &units);
        length = units * 2;
        // One unit of the room went to the terminator, so the next piece starts that much earlier
        // than the buffer's size suggests.
        s.read_offset += static_cast<size_t>(std::max<SQLLEN>(capacity / 2 - 1, 0));
        if (result == SQL_SUCCESS_WITH_INFO) {
          s.diags.push_back({"01004", 0, std::string(kPrefix) + "String data, right truncated"});
          if (indicator) *indicator = length;
          // Leaves before the end of the function, where the value would be marked as completely
          // given.
          return result;
        }
        break;
      }
      default: {
        const std::string rest = text.substr(std::min(s.read_offset, text.size()));
        result = CopyNarrow(rest, static_cast<SQLCHAR*>(target), capacity, &length);
        s.read_offset += static_cast<size_t>(std::max<SQLLEN>(capacity - 1, 0));
        if (result == SQL_SUCCESS_WITH_INFO) {
          s.diags.push_back({"01004", 0, std::string(kPrefix) + "String data, right truncated"});
          if (indicator) *indicator = length;
          return result;
        }
        break;
      }
    }
  } catch (const std::exception&) {
    // Text that is no number, or one too large for the type, makes the conversion throw. The read
    // position has not moved, so the client may still read the same column as text.
    return Fail(&s, "22018", "invalid character value: " + text);
  }
  s.read_offset = std::string::npos;
  if (indicator) *indicator = length;
  return SQL_SUCCESS;
}

SQLRETURN DescribeColumn(Stmt& s, SQLUSMALLINT column, std::string& name, SQLSMALLINT* type,
                         SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  if (s.current == nullptr || s.current->kind != Step::Kind::kSelect || column == 0 ||
      column > s.current->columns.size()) {
    return Fail(&s, "07009", "no such column");
  }
  const Column& c = s.current->columns[column - 1];
  name = c.name;
  if (type) *type = static_cast<SQLSMALLINT>(DataType(c.type));
  // Sizes as ODBC counts them: 10 digits for a 32-bit integer, and 23 characters for a date and
  // time with the 3 decimals given below, as in "2024-05-01 08:30:00.120".
  if (size) *size = c.type == ColumnType::kText ? 4000 : c.type == ColumnType::kInteger ? 10 : 23;
  if (digits) *digits = c.type == ColumnType::kDateTime ? 3 : 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

// The value of KEY=value in a connection string, letter case of the key ignored.
std::string ConnectionValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string pair;
  // Splits at every semicolon, so a value cannot contain one. Only the first equals sign of a pair
  // separates, so "Script=a=b" gives "a=b". The first pair with the key wins, and a missing key
  // gives an empty text.
  while (std::getline(in, pair, ';')) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string name(platform::TrimBlanks(pair.substr(0, equals)));
    if (platform::AsciiLower(name) == platform::AsciiLower(key))
      return std::string(platform::TrimBlanks(pair.substr(equals + 1)));
  }
  return {};
}

SQLRETURN Connect(Dbc& dbc, const std::string& text) {
  const std::string script = ConnectionValue(text, "Script");
  if (script.empty()) return Fail(&dbc, "08001", "the connection string names no Script file");
  // Binary, so that the parser sees the file's bytes with their line ends unchanged.
  std::ifstream in(script, std::ios::binary);
  if (!in) return Fail(&dbc, "08001", "cannot read the script " + script);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  try {
    dbc.script = ParseScript(bytes.str());
  } catch (const std::exception& e) {
    return Fail(&dbc, "08001", script + ": " + e.what());
  }
  // Set only once the script has parsed; a failed attempt does not mark the connection as
  // connected.
  dbc.journal = ConnectionValue(text, "Journal");
  dbc.connected = true;
  return SQL_SUCCESS;
}

// Shared by the narrow and wide forms, which pass their own `copy`. It must not clear the
// diagnostics as other calls do, since the client calls it again for each record until
// SQL_NO_DATA.
template <typename Text>
SQLRETURN DiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Text* state,
                  SQLINTEGER* native, Text* message, SQLSMALLINT room, SQLSMALLINT* length,
                  auto copy) {
  auto* h = static_cast<Handle*>(handle);
  if (h == nullptr || h->type != type) return SQL_INVALID_HANDLE;
  if (record < 1 || static_cast<size_t>(record) > h->diags.size()) return SQL_NO_DATA;
  const Diag& d = h->diags[static_cast<size_t>(record) - 1];
  SQLSMALLINT ignored = 0;
  // Five characters and the terminator; ODBC gives no length for the state, so it is thrown away.
  if (state) copy(d.state, state, 6, &ignored);
  if (native) *native = d.native;
  return copy(d.text, message, room, length);
}

}  // namespace
}  // namespace sim::sqlserver

using namespace sim::sqlserver;

// Opens an entry function: declares `var`, returns from the function on a wrong handle, and drops
// the diagnostics of the previous call. Being several statements, it must stand on its own and not
// as the body of an unbraced `if`.
#define HANDLE_OR_FAIL(T, var, handle, kind)     \
  T* var = As<T>(handle, kind);                  \
  if (var == nullptr) return SQL_INVALID_HANDLE; \
  var->diags.clear()

extern "C" {

// Connections need a live environment as parent and statements a connection; an environment
// ignores its parent.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  if (out == nullptr) return SQL_ERROR;
  switch (type) {
    case SQL_HANDLE_ENV:
      *out = new Env;
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
      if (As<Env>(parent, SQL_HANDLE_ENV) == nullptr) return SQL_INVALID_HANDLE;
      *out = new Dbc;
      return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
      auto* dbc = As<Dbc>(parent, SQL_HANDLE_DBC);
      if (dbc == nullptr) return SQL_INVALID_HANDLE;
      *out = new Stmt(dbc);
      return SQL_SUCCESS;
    }
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  auto* h = static_cast<Handle*>(handle);
  if (h == nullptr || h->type != type) return SQL_INVALID_HANDLE;
  // Closing first lets the journal record results left unread, which needs the connection still
  // alive.
  if (type == SQL_HANDLE_STMT) Close(*static_cast<Stmt*>(h));
  delete h;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  // Dropping frees the handle, so it must return before anything below touches the statement.
  if (option == SQL_DROP) return SQLFreeHandle(SQL_HANDLE_STMT, handle);
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  // Closing keeps the bound parameters, so the statement can be executed again; only
  // SQL_RESET_PARAMS forgets them.
  if (option == SQL_CLOSE) Close(*s);
  if (option == SQL_RESET_PARAMS) s->params.clear();
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  Close(*s);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT handle) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  Close(*s);
  return SQL_SUCCESS;
}

// Accepts every attribute without keeping it, so a client's setup goes through; SQLGetEnvAttr
// reports ODBC 3 whatever was set.
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  HANDLE_OR_FAIL(Env, e, handle, SQL_HANDLE_ENV);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                SQLINTEGER*) {
  HANDLE_OR_FAIL(Env, e, handle, SQL_HANDLE_ENV);
  if (attribute == SQL_ATTR_ODBC_VERSION && value) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l) {
  return SQLSetConnectAttr(handle, a, v, l);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER, SQLINTEGER* length) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  if (value == nullptr) return SQL_SUCCESS;
  switch (attribute) {
    // Follows the connected flag alone, so a connection reads as dead before connecting and after
    // SQLDisconnect.
    case SQL_ATTR_CONNECTION_DEAD:
      *static_cast<SQLUINTEGER*>(value) = d->connected ? SQL_CD_FALSE : SQL_CD_TRUE;
      break;
    case SQL_ATTR_AUTOCOMMIT:
      *static_cast<SQLUINTEGER*>(value) = SQL_AUTOCOMMIT_ON;
      break;
    default:
      *static_cast<SQLUINTEGER*>(value) = 0;
      break;
  }
  if (length) *length = sizeof(SQLUINTEGER);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b,
                                     SQLINTEGER* l) {
  return SQLGetConnectAttr(handle, a, v, b, l);
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* in, SQLSMALLINT in_length,
                                   SQLCHAR* out, SQLSMALLINT room, SQLSMALLINT* out_length,
                                   SQLUSMALLINT) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  const std::string text = FromNarrow(in, in_length);
  const SQLRETURN result = Connect(*d, text);
  // The completed connection string is the one passed in, as the driver adds nothing to it.
  if (SQL_SUCCEEDED(result)) CopyNarrow(text, out, room, out_length);
  return result;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR* in, SQLSMALLINT in_length,
                                    SQLWCHAR* out, SQLSMALLINT room, SQLSMALLINT* out_length,
                                    SQLUSMALLINT) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  const std::string text = FromWide(in, in_length);
  const SQLRETURN result = Connect(*d, text);
  if (SQL_SUCCEEDED(result)) CopyWide(text, out, room, out_length);
  return result;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  d->connected = false;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                             SQLSMALLINT* length) {
  HANDLE_OR_FAIL(Dbc, d, handle, SQL_HANDLE_DBC);
  switch (type) {
    case SQL_DRIVER_ODBC_VER:
      return CopyNarrow("03.80", static_cast<SQLCHAR*>(value), room, length);
    case SQL_DBMS_NAME:
      return CopyNarrow("Microsoft SQL Server", static_cast<SQLCHAR*>(value), room, length);
    case SQL_DRIVER_NAME:
      return CopyNarrow("libhrm_scripted_sqlserver.so", static_cast<SQLCHAR*>(value), room, length);
    default:
      return Fail(d, "HYC00", "information type not given by this driver");
  }
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                              SQLSMALLINT* length) {
  char narrow[64] = {};
  SQLSMALLINT narrow_length = 0;
  // The answers are short constants that fit the 64 bytes, so they can be fetched narrow and then
  // widened. Here room and length are in bytes: "03.80" is 5 units and reports 10.
  const SQLRETURN result = SQLGetInfo(handle, type, narrow, sizeof narrow, &narrow_length);
  if (!SQL_SUCCEEDED(result)) return result;
  SQLSMALLINT units = 0;
  const SQLRETURN copied = CopyWide(narrow, static_cast<SQLWCHAR*>(value), room / 2, &units);
  if (length) *length = static_cast<SQLSMALLINT>(units * 2);
  return copied;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  // ODBC passes integer attributes in the pointer argument itself, so the value is the pointer's
  // bits and is not dereferenced. Other attributes are accepted and ignored.
  if (attribute == SQL_ATTR_QUERY_TIMEOUT) s->timeout = reinterpret_cast<SQLULEN>(value);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l) {
  return SQLSetStmtAttr(handle, a, v, l);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER, SQLINTEGER* length) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  if (attribute == SQL_ATTR_QUERY_TIMEOUT && value) {
    *static_cast<SQLULEN*>(value) = s->timeout;
    if (length) *length = sizeof(SQLULEN);
    return SQL_SUCCESS;
  }
  return Fail(s, "HY092", "statement attribute not given by this driver");
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b,
                                  SQLINTEGER* l) {
  return SQLGetStmtAttr(handle, a, v, b, l);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT index, SQLSMALLINT io,
                                   SQLSMALLINT c_type, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                   SQLPOINTER data, SQLLEN capacity, SQLLEN* indicator) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  if (index == 0) return Fail(s, "07009", "parameters count from 1");
  // Binding the same number again replaces the earlier one. The SQL type, size and decimals are
  // not kept, since conversion goes by the C type alone.
  s->params[index] = {io, c_type, data, capacity, indicator};
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return Execute(*s, FromNarrow(text, length));
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return Execute(*s, FromWide(text, length));
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  // After an error in the middle of a batch this goes on with the steps behind it.
  return s->request == nullptr ? SQL_NO_DATA : Advance(*s);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  const bool rows = s->current != nullptr && s->current->kind == Step::Kind::kSelect;
  // 0 columns tells the client that the result is a row count, or that there is none, and that
  // nothing can be fetched.
  if (count) *count = rows ? static_cast<SQLSMALLINT>(s->current->columns.size()) : 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  if (count) *count = s->row_count;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR* name,
                                 SQLSMALLINT room, SQLSMALLINT* length, SQLSMALLINT* type,
                                 SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  std::string text;
  const SQLRETURN result = DescribeColumn(*s, column, text, type, size, digits, nullable);
  if (!SQL_SUCCEEDED(result)) return result;
  return CopyNarrow(text, name, room, length);
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR* name,
                                  SQLSMALLINT room, SQLSMALLINT* length, SQLSMALLINT* type,
                                  SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  std::string text;
  const SQLRETURN result = DescribeColumn(*s, column, text, type, size, digits, nullable);
  if (!SQL_SUCCEEDED(result)) return result;
  return CopyWide(text, name, room, length);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  if (s->current == nullptr || s->current->kind != Step::Kind::kSelect)
    return Fail(s, "24000", "invalid cursor state");
  // At the end `row` stays on the last row and does not run past it.
  if (s->row >= s->current->rows.size()) return SQL_NO_DATA;
  ++s->row;
  // Without this, reading the same column number in the new row would go on from the old row's
  // position, and a column already read whole would report SQL_NO_DATA.
  s->read_column = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type,
                             SQLPOINTER target, SQLLEN capacity, SQLLEN* indicator) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return GetData(*s, column, c_type, target, capacity, indicator);
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT handle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                SQLCHAR* name, SQLSMALLINT length) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return Procedures(*s, FromNarrow(name, length));
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                 SQLWCHAR* name, SQLSMALLINT length) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return Procedures(*s, FromWide(name, length));
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT handle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                      SQLCHAR* name, SQLSMALLINT length, SQLCHAR*, SQLSMALLINT) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return ProcedureColumns(*s, FromNarrow(name, length));
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                       SQLSMALLINT, SQLWCHAR* name, SQLSMALLINT length, SQLWCHAR*,
                                       SQLSMALLINT) {
  HANDLE_OR_FAIL(Stmt, s, handle, SQL_HANDLE_STMT);
  return ProcedureColumns(*s, FromWide(name, length));
}

// There is nothing to commit or roll back: the script is only read.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) {
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                SQLSMALLINT room, SQLSMALLINT* length) {
  return DiagRec(type, handle, record, state, native, message, room, length,
                 [](const std::string& t, SQLCHAR* b, SQLLEN r, SQLSMALLINT* l) {
                   return CopyNarrow(t, b, r, l);
                 });
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* message,
                                 SQLSMALLINT room, SQLSMALLINT* length) {
  return DiagRec(type, handle, record, state, native, message, room, length,
                 [](const std::string& t, SQLWCHAR* b, SQLLEN r, SQLSMALLINT* l) {
                   return CopyWide(t, b, r, l);
                 });
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT, SQLSMALLINT*) {
  auto* h = static_cast<Handle*>(handle);
  if (h == nullptr || h->type != type) return SQL_INVALID_HANDLE;
  // Only the number of records is offered, a header field and so asked for with record 0. Like
  // SQLGetDiagRec, this leaves the records in place.
  if (record == 0 && field == SQL_DIAG_NUMBER && value) {
    *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(h->diags.size());
    return SQL_SUCCESS;
  }
  return SQL_ERROR;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT room,
                                   SQLSMALLINT* length) {
  return SQLGetDiagField(type, handle, record, field, value, room, length);
}

}  // extern "C"
