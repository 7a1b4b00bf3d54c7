// A serial port opened by name with fixed line settings and time-outs, as the modem dialogue needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Every failure of the port. Its text ("Cannot open device NAME", "Unable to read from port.") is
// what the host shows its users, so the wording is fixed; the system's reason comes apart.
class SerialPortError : public std::runtime_error {
 public:
  explicit SerialPortError(const std::string& text, std::error_code reason = {})
      : std::runtime_error(text), reason_(reason) {}
  const std::error_code& reason() const { return reason_; }

 private:
  std::error_code reason_;
};

struct SerialSettings {
  uint32_t baud = 9600;
  std::chrono::milliseconds read_timeout{500};
  std::chrono::milliseconds write_timeout{500};
  size_t input_buffer = 4096;
  size_t output_buffer = 4096;
};

// 8 data bits, no parity, 1 stop bit, no flow control, modem lines left alone.
class SerialPort {
 public:
  // Windows: `name` is a device name such as "COM1", opened as "\\.\COM1". POSIX: a device path.
  // Throws SerialPortError "Cannot open device NAME".
  static std::unique_ptr<SerialPort> Open(const std::string& name, const SerialSettings& settings);

  virtual ~SerialPort() = default;

  virtual void DiscardOutput() = 0;
  virtual void DiscardInput() = 0;
  // Waits at most the write time-out for room; what could not be written by then is dropped.
  // Throws SerialPortError "Unable to write to port.".
  virtual void Write(std::string_view bytes) = 0;
  // Returns as soon as `size` bytes have arrived, or once the read time-out has passed since the
  // call began with what came by then (0 when nothing did).
  // Throws SerialPortError "Unable to read from port.".
  virtual size_t Read(char* buffer, size_t size) = 0;
};

}  // namespace platform
