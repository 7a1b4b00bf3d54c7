// A program started by a test: from an argument vector (no shell in between), its first line read
// with a time-out, ended by its process id at the latest with the object. Twins: fork and execve
// (child_process_posix.cpp), CreateProcessW (child_process_win32.cpp).
#pragma once

#include <chrono>
#include <memory>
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
  // Above 0: the most files it may hold open (RLIMIT_NOFILE; POSIX only, Windows refuses it).
  int descriptor_limit = 0;
};

// How long a started server may take to print its first line.
inline constexpr std::chrono::milliseconds kFirstLineLimit{20000};
// How long a program that ends by itself may run before it is killed.
inline constexpr std::chrono::milliseconds kRunLimit{60000};
// How long a program has to end after it is asked to (Stop) before it is ended at once.
inline constexpr std::chrono::milliseconds kStopLimit{5000};

class ChildProcess {
 public:
  // Starts `argv[0]` (looked up on PATH when it holds no folder) with `argv` as its arguments;
  // its standard output goes to a pipe read by FirstLine and Output. Throws std::runtime_error
  // when it cannot.
  explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {});
  // Ends it when it still runs: by Stop on POSIX; at once on Windows, where a window asked to
  // close may first ask its user a question that no test answers.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Its process id; -1 once it has ended.
  int id() const { return pid_; }

  // Its first line of standard output, without the line end (\n or \r\n). Throws std::runtime_error
  // naming the program and `awaited` when no whole line comes within `limit` (or the output ends
  // first).
  std::string FirstLine(const std::string& awaited,
                        std::chrono::milliseconds limit = kFirstLineLimit);
  // The rest of its standard output until it closes it, for at most `limit`; what came by then.
  std::string Output(std::chrono::milliseconds limit = kRunLimit);
  // Its exit status once it ended within `limit` (-1 when a signal ended it; on Windows the exit
  // code as a signed 32-bit value); none while it runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // Asks it to end (SIGTERM; on Windows WM_CLOSE to its top-level windows), gives it at most
  // `limit`, then ends it at once. Nothing when it has ended.
  void Stop(std::chrono::milliseconds limit = kStopLimit);
  // Ends it at once, as a crash or a power cut would (SIGKILL, TerminateProcess).
  void Kill();

 private:
  // Moves what has come on its standard output into `pending_`, waiting until `deadline` for
  // something; false at the output's end or the deadline.
  bool ReadMore(std::chrono::steady_clock::time_point deadline);
  bool OutputEnded() const;
  std::string Stderr() const;

  std::string program_;
  std::string stderr_path_;
  int pid_ = -1;
  std::string pending_;
  std::optional<int> status_;
#ifdef _WIN32
  void* process_ = nullptr;  // its HANDLE, kept to the object's end
  // Its standard output, emptied by a thread of its own: an anonymous pipe cannot be polled, and
  // a program blocked on a full pipe would stall the test.
  struct Drain;
  std::shared_ptr<Drain> drain_;
#else
  void CloseOutput();
  int output_ = -1;
#endif
};

// A program run to its end (at most `limit`, then killed): its exit status and standard output.
struct RunResult {
  std::optional<int> status;  // none when it was killed at the limit
  std::string output;
};
RunResult RunToEnd(std::vector<std::string> argv, ChildOptions options = {},
                   std::chrono::milliseconds limit = kRunLimit);

}  // namespace test_support
