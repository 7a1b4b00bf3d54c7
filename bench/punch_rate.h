// Shared by the punch benchmarks: distinct punches and the raw in-process SQLite rate they are
// measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataserver/store/sqlite_db.h"
#include "dataserver/wire/value.h"

namespace bench {

// Distinct punch times, so no punch is refused as a duplicate.
inline dataserver::DateTime PunchTime(int64_t n) {
  return {2012,
          1 + static_cast<int>(n / (28 * 86400) % 12),
          1 + static_cast<int>(n / 86400 % 28),
          static_cast<int>(n / 3600 % 24),
          static_cast<int>(n / 60 % 60),
          static_cast<int>(n % 60),
          0};
}

// saveTIMCDA's values for the n-th punch of card 10025 on device 1.
inline std::vector<dataserver::Param> PunchParams(int64_t n) {
  using dataserver::Param;
  return {{"@saveclass", int64_t{0}},        {"@CDA001", int64_t{0}},
          {"@CDA002", PunchTime(n)},         {"@CDA003", std::string("2")},
          {"@CDA004", std::string("01")},    {"@CDA005", std::string("1")},
          {"@CDA006", std::string()},        {"@CDA007", int64_t{0}},
          {"@Cardno", std::string("10025")}, {"@okdata", std::string("0")},
          {"@errorcode", std::string()}};
}

// The procedure's insert on a demo database at `path`, prepared once, each row in a transaction
// of its own: the reference of every punch benchmark.
class RawInsert {
 public:
  explicit RawInsert(const std::string& path)
      : db_(path, false),
        begin_(db_.get(), "BEGIN IMMEDIATE"),
        commit_(db_.get(), "COMMIT"),
        insert_(db_.get(),
                "INSERT INTO TIMCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, "
                "CDA007, Cardno, EmpCode) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, EmpCode "
                "FROM EMPLOYEE WHERE CardNo = ?8 ON CONFLICT (Cardno, CDA002) DO NOTHING") {}

  // Stores the n-th punch.
  void Row(int64_t n) {
    const auto params = PunchParams(n);
    begin_.Reset();
    begin_.Step();
    insert_.Reset();
    for (int i = 0; i < 8; ++i)
      insert_.Bind(i + 1, params[static_cast<size_t>(i == 7 ? 8 : i + 1)].value);
    insert_.Step();
    commit_.Reset();
    commit_.Step();
  }

 private:
  dataserver::Db db_;
  dataserver::Stmt begin_, commit_, insert_;
};

inline void RawSqlite(benchmark::State& state, std::string path) {
  RawInsert raw(path);
  static int64_t n = 0;
  for (auto _ : state) raw.Row(n++);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace bench
