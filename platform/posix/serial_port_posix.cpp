// SerialPort over a termios device, with poll(2) giving the read and write time-outs.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/last_error.h"
#include "platform/serial_port.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

speed_t BaudConstant(uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

// Milliseconds left until `deadline`, never negative.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd until the deadline; false when it passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, MillisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the read or write report the error
  }
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, const SerialSettings& settings) : fd_(fd), settings_(settings) {}
  ~PosixSerialPort() override { close(fd_); }

  void DiscardOutput() override { tcflush(fd_, TCOFLUSH); }
  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }

  void Write(std::string_view bytes) override {
    const auto deadline = Clock::now() + settings_.write_timeout;
    while (!bytes.empty()) {
      if (!WaitFor(fd_, POLLOUT, deadline)) return;
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw SerialPortError("Unable to write to port.", posix::LastError());
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  size_t Read(char* buffer, size_t size) override {
    const auto deadline = Clock::now() + settings_.read_timeout;
    size_t got = 0;
    while (got < size) {
      if (!WaitFor(fd_, POLLIN, deadline)) break;
      const ssize_t n = read(fd_, buffer + got, size - got);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw SerialPortError("Unable to read from port.", posix::LastError());
      }
      if (n == 0) break;  // the other end is gone: report what came
      got += static_cast<size_t>(n);
    }
    return got;
  }

 private:
  int fd_;
  SerialSettings settings_;
};

// The reason when the device refuses the settings, nothing when it took them.
std::error_code Configure(int fd, uint32_t baud) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return posix::LastError();
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, BaudConstant(baud));
  cfsetospeed(&tio, BaudConstant(baud));
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return posix::LastError();
  return {};
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& name,
                                             const SerialSettings& settings) {
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SerialPortError("Cannot open device " + name, posix::LastError());
  // isatty sets ENOTTY for a file that is no terminal.
  const std::error_code refusal = isatty(fd) ? Configure(fd, settings.baud) : posix::LastError();
  if (refusal) {
    close(fd);
    throw SerialPortError("Cannot open device " + name, refusal);
  }
  return std::make_unique<PosixSerialPort>(fd, settings);
}

}  // namespace platform
