// The query component: SQL text with :NAME parameters, run with or without a result set; fields
// of the current row (the first after the open) read by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attendance/db_connection.h"

namespace attendance {

class DbQuery {
 public:
  explicit DbQuery(DbConnection& connection) : connection_(connection) {}

  // Drops the result set; the text and the parameters stay.
  void Close() { result_.reset(); }
  // A new text closes the query and drops the parameters of the old one.
  void SetSQL(std::string text);
  const std::string& SQL() const { return sql_; }
  // The value of the parameter written :NAME (or @NAME) in the text; letter case ignored.
  void SetParam(std::string_view name, dataserver::Value value);

  // Runs the text and keeps its result set. Raises RemoteDataError. Meant for reading statements:
  // after a dropped link it is repeated once on a fresh one.
  void Open();
  bool Active() const { return result_.has_value(); }
  // True when the open query has no row (and when it is not open).
  bool IsEmpty() const;
  // Moves to the next row; Eof() is true once past the last (and when the query is not open).
  void Next() { ++row_; }
  bool Eof() const;
  // A field of the current row by column name: NULL reads "" and 0. Raises RemoteDataError when
  // the query is not open, has no such column, or the value is not a 32-bit integer.
  std::string FieldAsString(std::string_view column) const;
  std::int32_t FieldAsInteger(std::string_view column) const;

  // Runs the text as a statement without a result set; returns the rows it changed.
  std::int64_t ExecSQL();

 private:
  dataserver::Value Field(std::string_view column) const;

  DbConnection& connection_;
  std::string sql_;
  std::vector<dataserver::Param> params_;
  std::optional<dataserver::ResultSet> result_;
  std::size_t row_ = 0;
};

}  // namespace attendance
