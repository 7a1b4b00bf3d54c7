// What ChildProcess does alike on every platform: lines and output from what its twin's ReadMore
// brings, and a program run to its end.
#include "tests/support/child_process.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tests/support/scratch_folder.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Splits a child's standard output into lines and a remainder, and runs a program under one
// overall time limit. FirstLine and Output share pending_, which ReadMore fills: FirstLine removes
// one line and leaves the text after it for the next call, Output hands over everything left.
std::string Milliseconds(std::chrono::milliseconds limit) {
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

std::string ChildProcess::FirstLine(const std::string& awaited, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  size_t end;
  // The buffer is searched before reading, so a line that already arrived with an earlier one is
  // returned without waiting.
  while ((end = pending_.find('\n')) == std::string::npos) {
    if (!ReadMore(deadline)) {
      const std::string why =
          OutputEnded() ? "before its output ended" : "within " + Milliseconds(limit);
      std::string message =
          program_ + " printed no " + awaited + " " + why + "; its output: \"" + pending_ + "\"";
      if (!stderr_path_.empty()) message += "; its standard error: \"" + Stderr() + "\"";
      throw std::runtime_error(message);
    }
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ChildProcess::Output(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (ReadMore(deadline)) {
  }
  return std::exchange(pending_, std::string());
}

std::string ChildProcess::Stderr() const {
  return ScratchFolder::Read(stderr_path_);
}

RunResult RunToEnd(std::vector<std::string> argv, ChildOptions options,
                   std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  ChildProcess child(std::move(argv), std::move(options));
  RunResult result;
  // Output is read before the wait, since a child blocked on a full pipe would not exit.
  result.output = child.Output(limit);
  // Reading uses up the same limit: 45 s of 60 leave 15 s for the exit, and an overrun becomes 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  result.status = child.WaitForExit(std::max(left, std::chrono::milliseconds(0)));
  if (!result.status) child.Kill();
  return result;
}

}  // namespace test_support
