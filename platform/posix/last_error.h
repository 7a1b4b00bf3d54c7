// The reason of the system call that just failed, as an error code for the caller.
#pragma once

#include <cerrno>
#include <system_error>

namespace platform::posix {

inline std::error_code LastError() {
  return {errno, std::system_category()};
}

}  // namespace platform::posix
