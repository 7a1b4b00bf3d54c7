// The query component: text and parameters kept here, run on the connection's link.
#include "attendance/db_query.h"

#include <limits>

namespace attendance {

// Holds a statement and its parameters and runs them on the shared connection, either as Open,
// which keeps the whole result set in memory, or as ExecSQL, which returns a count. Parameters
// must be set after SetSQL, which drops the old ones, and they stay for repeated runs. Reading a
// field depends on result_ being present and on row_, the position in it.
void DbQuery::SetSQL(std::string text) {
  Close();
  params_.clear();
  sql_ = std::move(text);
}

void DbQuery::SetParam(std::string_view name, dataserver::Value value) {
  // Setting a name again replaces its value, so a statement can be rerun without piling up
  // duplicates.
  for (auto& p : params_) {
    if (dataserver::SameName(p.name, name)) {
      p.value = std::move(value);
      return;
    }
  }
  params_.push_back({std::string(dataserver::BareName(name)), std::move(value)});
}

void DbQuery::Open() {
  // The old result goes first, so a failed run leaves the query closed instead of showing earlier
  // rows.
  Close();
  result_ = connection_.Run([&](dataserver::Client& c) { return c.Query(sql_, params_); },
                            CommandKind::kReading);
  row_ = 0;
}

bool DbQuery::IsEmpty() const {
  return !result_ || result_->rows.empty();
}

bool DbQuery::Eof() const {
  return !result_ || row_ >= result_->rows.size();
}

dataserver::Value DbQuery::Field(std::string_view column) const {
  if (!result_) throw RemoteDataError(0, "query is not open: " + sql_);
  const auto index = result_->FindColumn(column);
  if (!index) throw RemoteDataError(0, "field " + std::string(column) + " not found");
  // With no current row a known column reads as NULL, but an unknown column has already raised an
  // error above.
  if (row_ >= result_->rows.size()) return {};
  return result_->rows[row_].at(*index);
}

std::string DbQuery::FieldAsString(std::string_view column) const {
  return dataserver::ValueToText(Field(column));
}

std::int32_t DbQuery::FieldAsInteger(std::string_view column) const {
  const dataserver::Value value = Field(column);
  if (dataserver::IsNull(value)) return 0;
  const auto integer = dataserver::ValueToInteger(value);
  // The value is checked at 64 bits before narrowing: 2147483647 passes, 2147483648 raises an
  // error.
  if (!integer || *integer < std::numeric_limits<std::int32_t>::min() ||
      *integer > std::numeric_limits<std::int32_t>::max()) {
    throw RemoteDataError(0, "field " + std::string(column) + " value '" +
                                 dataserver::ValueToText(value) + "' is not a 32-bit integer");
  }
  return static_cast<std::int32_t>(*integer);
}

std::int64_t DbQuery::ExecSQL() {
  Close();
  // Marked as writing, so a statement that may already have run is not sent twice after a lost
  // link.
  return connection_.Run([&](dataserver::Client& c) { return c.Execute(sql_, params_); },
                         CommandKind::kWriting);
}

}  // namespace attendance
