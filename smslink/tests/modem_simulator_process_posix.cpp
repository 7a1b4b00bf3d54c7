// Starting and ending the modem simulator with posix_spawn, its device path read from a pipe.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "smslink/tests/modem_simulator_process.h"

extern char** environ;

namespace smslink::testing {
namespace {

std::string UniqueLogPath() {
  static std::atomic<int> serial{0};
  return (std::filesystem::temp_directory_path() /
          ("modemsim-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".log"))
      .string();
}

std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

ModemSimulatorProcess::ModemSimulatorProcess(const std::vector<std::string>& options)
    : log_path_(UniqueLogPath()) {
  std::vector<std::string> args{MODEMSIM_PATH, "--log", log_path_};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int status = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (status != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start the modem simulator");
  }
  port_ = ReadLine(out[0]);
  close(out[0]);
  if (port_.empty()) throw std::runtime_error("the modem simulator printed no device path");
}

ModemSimulatorProcess::~ModemSimulatorProcess() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  std::filesystem::remove(log_path_);
}

std::string ModemSimulatorProcess::Received() const {
  std::ifstream log(log_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(log), {});
}

}  // namespace smslink::testing
