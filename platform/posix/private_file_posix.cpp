// WritePrivateFile with open(2) and mode 0600.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_file.h"

namespace platform {

bool WritePrivateFile(const std::string& path, std::string_view text, std::error_code* reason) {
  const auto fail = [reason] {
    if (reason) *reason = std::error_code(errno, std::generic_category());
    return false;
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail();
  // An existing file keeps its old mode through open: set it before the secret goes in.
  bool written = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(count);
  }
  if (!written) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return fail();
  }
  return ::close(fd) == 0 || fail();
}

}  // namespace platform
