// The values the download cycle passes to saveTIMCDA for one attendance punch, for the store tests.
#pragma once

#include <string>
#include <vector>

#include "dataserver/wire/messages.h"

namespace dataserver::testing {

// A punch of `card` at `when` from device 1; `cda001` may be given a value of the wrong type.
inline std::vector<Param> PunchParams(const std::string& card, const DateTime& when,
                                      Value cda001 = int64_t{0}) {
  return {
      {"@saveclass", int64_t{0}},    {"@CDA001", std::move(cda001)}, {"@CDA002", when},
      {"@CDA003", std::string("2")}, {"@CDA004", std::string("01")}, {"@CDA005", std::string("1")},
      {"@CDA006", std::string()},    {"@CDA007", int64_t{0}},        {"@Cardno", card},
      {"@okdata", std::string("0")}, {"@errorcode", std::string()}};
}

}  // namespace dataserver::testing
