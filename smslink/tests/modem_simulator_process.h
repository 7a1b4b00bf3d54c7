// The modem simulator as a child process for integration tests: started with its options, found
// through the device path it prints, ended by its process id.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace smslink::testing {

class ModemSimulatorProcess {
 public:
  // Starts the simulator with `options` and a byte log of its own; waits for its device path.
  explicit ModemSimulatorProcess(const std::vector<std::string>& options);

  const std::string& Port() const { return port_; }
  // Every byte the modem has received so far.
  std::string Received() const;

 private:
  // Holds the byte log; goes after the simulator has ended.
  test_support::ScratchFolder folder_{"modemsim"};
  test_support::ChildProcess process_;
  std::string port_;
};

}  // namespace smslink::testing
