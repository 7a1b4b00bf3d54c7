// A program started by a native test: from an argument vector (no shell in between), its first
// line read with a time-out, ended by its process id (SIGTERM, then SIGKILL) at the latest with
// the object. POSIX only; Windows tests start programs through CreateProcess with the same names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Variables added to (or replacing those of) the test's own environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildOptions {
  Environment environment;
  // Variables of the test's environment the child must not see.
  std::vector<std::string> unset;
  // Where its standard error goes: appended to this file, or (empty) the test's own. A missing
  // first line is reported with what it wrote there.
  std::string stderr_path;
  // Its standard error into the same pipe as its standard output (as `2>&1`).
  bool stderr_to_stdout = false;
  // Above 0: the most files it may hold open (RLIMIT_NOFILE).
  int descriptor_limit = 0;
};

// How long a started server may take to print its first line.
inline constexpr std::chrono::milliseconds kFirstLineLimit{20000};
// How long a program that ends by itself may run before it is killed.
inline constexpr std::chrono::milliseconds kRunLimit{60000};
// How long a program has to end after SIGTERM before it gets SIGKILL.
inline constexpr std::chrono::milliseconds kStopLimit{5000};

class ChildProcess {
 public:
  // Starts `argv[0]` (looked up on PATH when it holds no '/') with `argv` as its arguments; its
  // standard output goes to a pipe read by FirstLine and Output. Throws std::runtime_error when
  // it cannot.
  explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int id() const { return pid_; }

  // Its first line of standard output, without the line end. Throws std::runtime_error naming
  // the program and `awaited` when no whole line comes within `limit` (or the output ends first).
  std::string FirstLine(const std::string& awaited,
                        std::chrono::milliseconds limit = kFirstLineLimit);
  // The rest of its standard output until it closes it, for at most `limit`; what came by then.
  std::string Output(std::chrono::milliseconds limit = kRunLimit);
  // Its exit status (128 + the signal when a signal ended it) once it ended within `limit`;
  // none while it runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // Ends it: SIGTERM, at most `limit` for it to end, then SIGKILL. Nothing when it has ended.
  void Stop(std::chrono::milliseconds limit = kStopLimit);
  // Ends it at once, as a crash or a power cut would (SIGKILL).
  void Kill();

 private:
  // Reads what is ready on the pipe into `pending_` within `deadline`; false at its end or the
  // deadline.
  bool ReadMore(std::chrono::steady_clock::time_point deadline);
  std::string Stderr() const;
  void CloseOutput();

  std::string program_;
  std::string stderr_path_;
  int pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

// A program run to its end (at most `limit`, then killed): its exit status and standard output.
struct RunResult {
  std::optional<int> status;  // none when it was killed at the limit
  std::string output;
};
RunResult RunToEnd(std::vector<std::string> argv, ChildOptions options = {},
                   std::chrono::milliseconds limit = kRunLimit);

}  // namespace test_support
