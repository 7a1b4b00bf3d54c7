// Arbitrary bytes as a script of the test ODBC driver: read, or refused with a line number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "sim/sqlserver_odbc/result_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::sqlserver::Script script;
  try {
    script = sim::sqlserver::ParseScript(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  // What the driver relies on: rows as wide as their result set, outputs numbered from 1.
  for (const auto& request : script.requests) {
    if (request.prefix.empty()) std::abort();
    for (const auto& step : request.steps) {
      for (const auto& row : step.rows) {
        if (row.size() != step.columns.size()) std::abort();
      }
    }
    for (const auto& output : request.outputs) {
      if (output.parameter < 1) std::abort();
    }
    if (script.Find(request.prefix) == nullptr) std::abort();
  }
  return 0;
}
