// ServerProcess over fork/exec with a pipe for the printed port (POSIX test builds only).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "dataserver/tests/server_process.h"

namespace dataserver::testing {
namespace {

constexpr auto kRunLimit = std::chrono::seconds(10);

// Starts the program; returns its pid. The child's stdout goes to `stdout_fd` (or is closed
// when -1), its stderr to `log_path` (or stays when empty).
int Spawn(const std::vector<std::string>& args, int stdout_fd, const std::string& log_path,
          const Environment& env, int descriptor_limit = 0) {
  std::vector<std::string> argv_text = {DATASERVER_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (stdout_fd >= 0) dup2(stdout_fd, STDOUT_FILENO);
    if (!log_path.empty()) {
      const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (log >= 0) dup2(log, STDERR_FILENO);
    }
    unsetenv("DATASERVER_PASSWORD");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (descriptor_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(descriptor_limit),
                         static_cast<rlim_t>(descriptor_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

int RunDataserver(const std::vector<std::string>& args, const std::string& log_path,
                  const Environment& env) {
  const int pid = Spawn(args, -1, log_path, env);
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::ServerProcess(const std::string& db, const std::string& log_path,
                             const std::string& listen, const std::vector<std::string>& extra,
                             const Environment& env, int descriptor_limit) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {"serve", "--db", db, "--listen", listen};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_ = Spawn(args, fds[1], log_path, env, descriptor_limit);
  close(fds[1]);
  // "listening on ADDRESS:PORT\n", within ten seconds.
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buffer[128];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  const size_t colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    Stop();
    throw std::runtime_error("dataserver did not start: '" + line + "'");
  }
  port_ = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
}

ServerProcess::~ServerProcess() {
  Stop();
}

void ServerProcess::Stop() {
  End(SIGTERM);
}

void ServerProcess::Kill() {
  End(SIGKILL);
}

void ServerProcess::End(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace dataserver::testing
