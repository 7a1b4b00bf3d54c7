// PseudoTerminal over posix_openpt; the simulator keeps the device side open itself so that reads
// of the controlling side never fail between two clients.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/pseudo_terminal.h"

namespace platform {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns both ends of the pair. Clients open the device by its path, while Read and Write work on
// the controlling side.
class PosixPseudoTerminal final : public PseudoTerminal {
 public:
  PosixPseudoTerminal(int master, int device, std::string path)
      : master_(master), device_(device), path_(std::move(path)) {}
  ~PosixPseudoTerminal() override {
    close(device_);
    close(master_);
  }

  const std::string& DevicePath() const override { return path_; }

  // One poll and at most one read. An empty result means a time-out, an interrupting signal or no
  // data, so a caller that must wait longer has to call again.
  std::string Read(std::chrono::milliseconds timeout) override {
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) ThrowErrno("poll");
    // Zero is the time-out; a negative value here can only be EINTR, as the line above threw for
    // the others.
    if (ready <= 0) return {};
    // A call returns at most 4096 bytes; what is left waits for the next Read.
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return {};
      ThrowErrno("read");
    }
    return std::string(buffer, static_cast<size_t>(n));
  }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // No room now: wait up to 100 ms for some and try again whatever poll says. The loop ends
        // when the bytes are gone or write fails in another way.
        if (errno == EAGAIN) {
          pollfd p{master_, POLLOUT, 0};
          poll(&p, 1, 100);
          continue;
        }
        ThrowErrno("write");
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int master_;
  int device_;
  std::string path_;
};

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create() {
  // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) ThrowErrno("posix_openpt");
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    ThrowErrno("grantpt");
  }
  // ptsname returns a buffer that a later call may overwrite, hence the copy into a string.
  const char* name = ptsname(master);
  const std::string path = name != nullptr ? name : "";
  const int device = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (device < 0 || tcgetattr(device, &tio) != 0) {
    close(master);
    ThrowErrno("open pseudo-terminal device");
  }
  // Raw both ways: no echo by the line discipline, no CR/LF translation.
  cfmakeraw(&tio);
  // The settings belong to the terminal, not to this descriptor, so a client that opens the path
  // later finds raw mode already on.
  tcsetattr(device, TCSANOW, &tio);
  return std::make_unique<PosixPseudoTerminal>(master, device, path);
}

}  // namespace platform
