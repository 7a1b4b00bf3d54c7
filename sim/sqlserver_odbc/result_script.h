// The scripts the test ODBC driver plays: for each request, the results SQL Server would send, in
// order, and the procedures its catalog reports.
//
// One item a line; blank lines and lines starting with '#' are skipped. A request starts with
// `when TEXT` (the SQL text as executed starts with TEXT) and holds, in order:
//   rows N                  a result: N rows changed
//   select NAME:TYPE ...    a result set of these columns (TYPE int, text or datetime), its rows
//   row V|V|...             following as row lines ("NULL" is a null)
//   info N TEXT             an informational message (PRINT) on the next result
//   error N STATE TEXT      a result that is an error, numbered as SQL Server numbers them
//   sleep MS                the server works this long before it goes on
//   output I VALUE          once the last result is read, output parameter I (from 1) holds VALUE
// A catalog entry is `procedure NAME` followed by `param NAME in|out|inout TYPE` lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::sqlserver {

enum class ColumnType { kInteger, kText, kDateTime };

struct Column {
  std::string name;
  ColumnType type = ColumnType::kText;
};

using Field = std::optional<std::string>;  // empty: NULL

struct Message {
  std::int32_t number = 0;
  std::string state;
  std::string text;
};

struct Step {
  enum class Kind { kRows, kSelect, kInfo, kError, kSleep };
  Kind kind = Kind::kRows;
  std::int64_t count = 0;  // rows changed, or milliseconds of sleep
  std::vector<Column> columns;
  std::vector<std::vector<Field>> rows;
  Message message;
};

struct Output {
  int parameter = 0;  // from 1
  Field value;
};

struct Request {
  std::string prefix;
  std::vector<Step> steps;
  std::vector<Output> outputs;
};

enum class Direction { kIn, kOut, kInOut };

struct ProcedureParam {
  std::string name;
  Direction direction = Direction::kIn;
  ColumnType type = ColumnType::kText;
};

struct Procedure {
  std::string name;
  std::vector<ProcedureParam> params;
};

struct Script {
  std::vector<Request> requests;
  std::vector<Procedure> procedures;

  // The first request whose text `sql` starts with; null when none.
  const Request* Find(std::string_view sql) const;
  // The procedure of this name, letter case ignored; null when none.
  const Procedure* FindProcedure(std::string_view name) const;
};

// Throws std::runtime_error naming the line of the first item it cannot read.
Script ParseScript(std::string_view text);

}  // namespace sim::sqlserver
