// One read(2) of an open file, retried when a signal cuts it short, for the file classes here.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <system_error>

#include "platform/error_text.h"
#include "platform/posix/last_error.h"

namespace platform::posix {

// Up to `size` bytes; 0 at the end of the file, empty on a read error (`reason` says why).
inline std::optional<size_t> ReadFrom(int fd, void* buffer, size_t size, std::error_code* reason) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) {
      Failed(reason, LastError());
      return std::nullopt;
    }
  }
}

}  // namespace platform::posix
