// Starting the modem simulator with its byte log in a scratch folder, its device path read from
// its first line.
#include <stdexcept>

#include "smslink/tests/modem_simulator_process.h"

namespace smslink::testing {
namespace {

constexpr char kLogName[] = "modem.log";

std::vector<std::string> Argv(const std::string& log_path,
                              const std::vector<std::string>& options) {
  std::vector<std::string> argv{MODEMSIM_PATH, "--log", log_path};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace

ModemSimulatorProcess::ModemSimulatorProcess(const std::vector<std::string>& options)
    : process_(Argv(folder_.Path(kLogName), options)), port_(process_.FirstLine("device path")) {}

std::string ModemSimulatorProcess::Received() const {
  return test_support::ScratchFolder::Read(folder_.Path(kLogName));
}

}  // namespace smslink::testing
