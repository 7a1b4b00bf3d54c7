// The controlling side of a pseudo-terminal, for simulators that play a serial device (POSIX only).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class PseudoTerminal {
 public:
  // A new pair in raw mode; the device side stays usable while no client has it open.
  // Throws std::system_error.
  static std::unique_ptr<PseudoTerminal> Create();

  virtual ~PseudoTerminal() = default;
  // The path clients open, such as /dev/pts/3.
  virtual const std::string& DevicePath() const = 0;
  // What the client wrote, waiting up to `timeout` for the first byte; empty when none came.
  virtual std::string Read(std::chrono::milliseconds timeout) = 0;
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace platform
