// The error every failing database command of the download code raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace attendance {

// A command of the database components failed. `code` is the server's error code (or the
// client's, for a link that could not be opened or broke; see dataserver/wire/protocol.h), 0 for
// a misuse found before anything was sent (an unknown field or parameter, a query not open).
class RemoteDataError : public std::runtime_error {
 public:
  RemoteDataError(std::int32_t code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  std::int32_t code() const { return code_; }

 private:
  std::int32_t code_;
};

}  // namespace attendance
