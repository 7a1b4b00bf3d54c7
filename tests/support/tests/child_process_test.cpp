// ChildProcess and Run against /bin/sh scripts: arguments and environment as given, a first line
// that does not come, and children ended however they take SIGTERM.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// `script` run by /bin/sh with `args` as its $1...
std::vector<std::string> Shell(const std::string& script,
                               const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool Gone(int pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

template <typename Action>
std::chrono::milliseconds TimeOf(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

TEST(ChildProcess, ArgumentsReachTheChildUnchanged) {
  // What a shell between the test and the program would split, expand or unquote.
  const std::vector<std::string> args = {
      "two words", "it's",        "\"quoted\"", "$HOME",       "*",          "",
      "a;b|c&d",   "back\\slash", "`id`",       "line\nbreak", "新文件.txt", " lead and trail "};
  std::string expected;
  for (const std::string& arg : args) expected += arg + '\0';
  const RunResult run = RunToEnd(Shell("printf '%s\\0' \"$@\"", args));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, expected);
}

TEST(ChildProcess, EnvironmentIsAddedReplacedAndUnset) {
  ChildOptions options;
  options.environment = {{"HRM_ADDED", "added value"}, {"HRM_REPLACED", "new"}};
  options.unset = {"HRM_REMOVED"};
  setenv("HRM_REPLACED", "old", 1);
  setenv("HRM_REMOVED", "present", 1);
  const RunResult run = RunToEnd(
      Shell("echo \"$HRM_ADDED|$HRM_REPLACED|${HRM_REMOVED-unset}|${HOME+kept}\""), options);
  unsetenv("HRM_REPLACED");
  unsetenv("HRM_REMOVED");
  EXPECT_EQ(run.output, "added value|new|unset|kept\n");
}

TEST(ChildProcess, FirstLineIsReadAndTheRestFollows) {
  ChildProcess child(Shell("echo 'listening on 127.0.0.1:1234'; echo second"));
  EXPECT_EQ(child.FirstLine("its address"), "listening on 127.0.0.1:1234");
  EXPECT_EQ(child.Output(), "second\n");
  EXPECT_EQ(child.WaitForExit(10s), 0);
}

TEST(ChildProcess, MissingFirstLineFailsWithinItsLimitNamingWhatWasAwaited) {
  const std::string log = ::testing::TempDir() + "child_process_stderr.log";
  std::remove(log.c_str());
  ChildOptions options;
  options.stderr_path = log;
  ChildProcess child(Shell("printf 'starting'; echo 'no database' >&2; exec sleep 30"), options);
  std::string message;
  const auto took = TimeOf([&] {
    try {
      child.FirstLine("its port", 300ms);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  });
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3000ms);
  EXPECT_NE(message.find("/bin/sh printed no its port within 300 ms"), std::string::npos)
      << message;
  EXPECT_NE(message.find("\"starting\""), std::string::npos) << message;
  EXPECT_NE(message.find("no database"), std::string::npos) << message;
  std::remove(log.c_str());
}

TEST(ChildProcess, OutputEndingBeforeTheFirstLineFailsAtOnce) {
  ChildProcess child(Shell("printf 'half a line'"));
  try {
    child.FirstLine("its device path", 20s);
    FAIL() << "no line, yet no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("before its output ended; its output: \"half a line\""),
              std::string::npos)
        << e.what();
  }
}

TEST(ChildProcess, BareProgramNameIsFoundOnPath) {
  const RunResult run = RunToEnd({"sh", "-c", "echo found"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "found\n");
}

TEST(ChildProcess, ProgramThatCannotStartIsNamed) {
  try {
    ChildProcess child({"/nonexistent/program", "arg"});
    FAIL() << "started a missing program";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot start /nonexistent/program"), std::string::npos)
        << e.what();
  }
}

struct Ending {
  const char* name;
  const char* script;
  void (*end)(ChildProcess&);
};

class ChildIsGone : public ::testing::TestWithParam<Ending> {};

TEST_P(ChildIsGone, AfterItIsEnded) {
  ChildProcess child(Shell(GetParam().script));
  ASSERT_EQ(child.FirstLine("ready", 10s), "ready");
  const int pid = child.id();
  const auto took = TimeOf([&] { GetParam().end(child); });
  EXPECT_TRUE(Gone(pid));
  EXPECT_LT(took, 3000ms);
  EXPECT_EQ(child.id(), -1);
}

INSTANTIATE_TEST_SUITE_P(Endings, ChildIsGone,
                         ::testing::Values(Ending{"StopOfAProgramThatEndsOnTerm",
                                                  "echo ready; exec sleep 30",
                                                  [](ChildProcess& child) { child.Stop(); }},
                                           Ending{"StopOfAProgramThatIgnoresTerm",
                                                  "trap '' TERM; echo ready; exec sleep 30",
                                                  [](ChildProcess& child) { child.Stop(300ms); }},
                                           Ending{"Kill", "echo ready; exec sleep 30",
                                                  [](ChildProcess& child) { child.Kill(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, DestructorEndsTheChild) {
  int pid = -1;
  {
    ChildProcess child(Shell("echo ready; exec sleep 30"));
    child.FirstLine("ready", 10s);
    pid = child.id();
  }
  EXPECT_TRUE(Gone(pid));
}

TEST(RunToEnd, GivesTheExitStatusAndOutputWithStandardErrorWhenAsked) {
  ChildOptions merged;
  merged.stderr_to_stdout = true;
  const RunResult run = RunToEnd(Shell("echo out; echo err >&2; exit 3"), merged);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "out\nerr\n");
  EXPECT_EQ(RunToEnd(Shell("kill -9 $$")).status, -1) << "ended by a signal";
}

TEST(RunToEnd, KillsAProgramStillRunningAtTheLimit) {
  RunResult run;
  const auto took =
      TimeOf([&] { run = RunToEnd(Shell("echo started; exec sleep 30"), {}, 300ms); });
  EXPECT_FALSE(run.status.has_value());
  EXPECT_EQ(run.output, "started\n");
  EXPECT_LT(took, 3000ms);
}

}  // namespace
}  // namespace test_support
