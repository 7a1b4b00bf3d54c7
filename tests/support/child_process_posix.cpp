// ChildProcess over fork and execve: the environment is made before the fork, so the child only
// redirects its descriptors and replaces itself; an exec failure comes back through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's environment less the unset and replaced names, then the added variables.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  const auto dropped = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end() ||
           std::any_of(options.environment.begin(), options.environment.end(),
                       [&](const auto& added) { return added.first == name; });
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!dropped(*entry)) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : options.environment) entries.push_back(name + "=" + value);
  return entries;
}

// In the child: the error number to the parent, then out.
[[noreturn]] void FailStart(int failure) {
  const int error = errno;
  (void)!write(failure, &error, sizeof error);
  _exit(127);
}

// The program's path: a bare name is looked up in PATH's folders, here before the fork, so the
// child does no more than exec. One found nowhere stays as it is and fails to start.
std::string ProgramPath(const std::string& program) {
  const char* path = getenv("PATH");
  if (program.find('/') != std::string::npos || path == nullptr) return program;
  for (std::string_view folders = path; !folders.empty();) {
    const size_t end = std::min(folders.find(':'), folders.size());
    const std::string candidate =
        std::string(end == 0 ? "." : folders.substr(0, end)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  return program;
}

// Only async-signal-safe calls: the test may run threads.
[[noreturn]] void BecomeProgram(char* const argv[], char* const envp[], int output, int failure,
                                const char* stderr_path, bool stderr_to_stdout,
                                int descriptor_limit) {
  if (dup2(output, STDOUT_FILENO) < 0) FailStart(failure);
  if (stderr_to_stdout && dup2(output, STDERR_FILENO) < 0) FailStart(failure);
  if (stderr_path != nullptr) {
    const int log = open(stderr_path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log < 0 || dup2(log, STDERR_FILENO) < 0) FailStart(failure);
  }
  if (descriptor_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(descriptor_limit),
                       static_cast<rlim_t>(descriptor_limit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) FailStart(failure);
  }
  execve(argv[0], argv, envp);
  FailStart(failure);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options)
    : program_(argv.empty() ? std::string() : argv[0]), stderr_path_(options.stderr_path) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  argv[0] = ProgramPath(argv[0]);
  std::vector<std::string> environment = ChildEnvironment(options);
  const std::vector<char*> argv_pointers = Pointers(argv);
  const std::vector<char*> envp = Pointers(environment);
  int output[2];
  int failure[2];
  if (pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  if (pipe2(failure, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  }
  pid_ = fork();
  if (pid_ == 0) {
    BecomeProgram(argv_pointers.data(), envp.data(), output[1], failure[1],
                  stderr_path_.empty() ? nullptr : stderr_path_.c_str(), options.stderr_to_stdout,
                  options.descriptor_limit);
  }
  const int fork_error = errno;
  close(output[1]);
  close(failure[1]);
  output_ = output[0];
  if (pid_ < 0) {
    close(failure[0]);
    CloseOutput();
    throw std::runtime_error("cannot start " + program_ + ": " + strerror(fork_error));
  }
  // Closed by a successful exec; an error number when the child failed before it.
  int error = 0;
  ssize_t got;
  while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(failure[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    CloseOutput();
    throw std::runtime_error("cannot start " + program_ + ": " + strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  Stop();
  CloseOutput();
}

bool ChildProcess::ReadMore(Clock::time_point deadline) {
  if (output_ < 0) return false;
  // Rounded up, so that a time-out is never reported before the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd ready{output_, POLLIN, 0};
  const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0)));
  if (polled < 0 && errno == EINTR) return true;
  if (polled <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(output_, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    CloseOutput();
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool ChildProcess::OutputEnded() const {
  return output_ < 0;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const bool ended = Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
  if (!ended) return std::nullopt;
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

void ChildProcess::Stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(limit)) Kill();
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  status_ = -1;
}

void ChildProcess::CloseOutput() {
  if (output_ >= 0) close(output_);
  output_ = -1;
}

}  // namespace test_support
