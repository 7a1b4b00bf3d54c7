// The modem simulator as a child process for integration tests: started with its options, found
// through the device path it prints, ended by its process id.
#pragma once

#include <string>
#include <vector>

namespace smslink::testing {

class ModemSimulatorProcess {
 public:
  // Starts the simulator with `options` and a byte log of its own; waits for its device path.
  explicit ModemSimulatorProcess(const std::vector<std::string>& options);
  ~ModemSimulatorProcess();
  ModemSimulatorProcess(const ModemSimulatorProcess&) = delete;
  ModemSimulatorProcess& operator=(const ModemSimulatorProcess&) = delete;

  const std::string& Port() const { return port_; }
  // Every byte the modem has received so far.
  std::string Received() const;

 private:
  int pid_ = -1;
  std::string port_;
  std::string log_path_;
};

}  // namespace smslink::testing
