// ChildProcess and RunToEnd, both twins, against child_probe beside the test: arguments and
// environment as given, a first line that does not come, and children ended however they take
// being asked to end.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/program_file.h"
#include "tests/support/case_name.h"
#include "tests/support/eventually.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide_text.h"
#else
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#endif

namespace test_support {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
const std::string kProbe = platform::ProgramFolder() + "child_probe.exe";
// Enough for the probe to start and print: Wine takes about a second to start a program.
constexpr std::chrono::milliseconds kStartLimit{5000};
const char kMissingProgram[] = "C:\\nonexistent\\program.exe";

// An ended process can still be opened while someone holds a handle to it, so opening it proves
// nothing; the wait of 0 ms tells whether it has ended. A process that cannot be opened counts as
// gone.
bool Gone(int pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Sets the test's own variable; no value unsets it.
void SetVariable(const char* name, const char* value) {
  SetEnvironmentVariableW(platform::win32::Wide(name).c_str(),
                          value == nullptr ? nullptr : platform::win32::Wide(value).c_str());
}
#else
const std::string kProbe = platform::ProgramFolder() + "child_probe";
constexpr std::chrono::milliseconds kStartLimit{300};
const char kMissingProgram[] = "/nonexistent/program";

// Signal 0 delivers nothing and just checks that the process exists. An ended child its parent has
// not yet waited for still exists, so this is true only once the child has been reaped too.
bool Gone(int pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

void SetVariable(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}
#endif

// The probe doing `steps` (see child_probe.cpp).
std::vector<std::string> Probe(const std::vector<std::string>& steps) {
  // The program itself comes first, as its argv[0]; the probe reads its steps from argv[1] on.
  std::vector<std::string> argv = {kProbe};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return argv;
}

// Measured on the steady clock, so a change of the system time cannot bend the result. The action
// must not throw, or no time is returned: callers catch inside it.
template <typename Action>
std::chrono::milliseconds TimeOf(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

TEST(ChildProcess, ArgumentsReachTheChildUnchanged) {
  // What a shell between the test and the program would split, expand or unquote, and what the
  // Windows command line's quoting must carry through (backslashes before a quote or at the end).
  const std::vector<std::string> args = {"two words",
                                         "it's",
                                         "\"quoted\"",
                                         "say \"hi\" there",
                                         "$HOME",
                                         "%PATH%",
                                         "*",
                                         "",
                                         "a;b|c&d<e>f^g",
                                         "back\\slash",
                                         "ends in\\",
                                         "\\\"",
                                         "`id`",
                                         "line\nbreak",
                                         "tab\there",
                                         "新文件.txt",
                                         " lead and trail "};
  // After "args" the probe takes nothing as a step, so these texts may look like anything. It ends
  // each with a NUL: "two words" comes back as those nine characters and a NUL, and the empty
  // argument as a lone NUL, so a dropped or split argument changes the output.
  std::vector<std::string> steps = {"args"};
  steps.insert(steps.end(), args.begin(), args.end());
  std::string expected;
  for (const std::string& arg : args) expected += arg + '\0';
  const RunResult run = RunToEnd(Probe(steps));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, expected);
}

TEST(ChildProcess, EnvironmentIsAddedReplacedAndUnset) {
  ChildOptions options;
  options.environment = {{"HRM_ADDED", "added value"}, {"HRM_REPLACED", "new"}};
  options.unset = {"HRM_REMOVED"};
  // Set in the test's own environment before the child starts, as the child inherits from it.
  // HRM_REPLACED and HRM_REMOVED need a value here, or replacing would look like adding and
  // removing would prove nothing; HRM_KEPT is in neither list and must pass through.
  SetVariable("HRM_REPLACED", "old");
  SetVariable("HRM_REMOVED", "present");
  SetVariable("HRM_KEPT", "kept");
  const RunResult run = RunToEnd(
      Probe({"env=HRM_ADDED", "env=HRM_REPLACED", "env=HRM_REMOVED", "env=HRM_KEPT"}), options);
  // Cleared before the check, so that later tests in this process do not inherit them.
  for (const char* name : {"HRM_REPLACED", "HRM_REMOVED", "HRM_KEPT"}) SetVariable(name, nullptr);
  EXPECT_EQ(run.output,
            "HRM_ADDED=added value\nHRM_REPLACED=new\nHRM_REMOVED unset\nHRM_KEPT=kept\n");
}

TEST(ChildProcess, FirstLineEndsAtEitherLineEndAndTheRestFollows) {
  // The first line ends in "\r\n", the second in "\n": neither character may show in the first
  // line, nor be left at the front of the remaining output.
  ChildProcess child(Probe({"part=listening on 127.0.0.1:1234\r\n", "line=second"}));
  EXPECT_EQ(child.FirstLine("its address"), "listening on 127.0.0.1:1234");
  EXPECT_EQ(child.Output(), "second\n");
  EXPECT_EQ(child.WaitForExit(10s), 0);
}

TEST(ChildProcess, MissingFirstLineFailsWithinItsLimitNamingWhatWasAwaited) {
  const ScratchFolder folder("child-process");
  ChildOptions options;
  options.stderr_path = folder.Path("stderr.log");
  // "starting" has no line end, so no first line is ever complete, and the long sleep keeps the
  // output open: the limit alone can end the wait. The probe flushes each step in order, so once
  // "no database" is in the file, "starting" has been written too.
  ChildProcess child(Probe({"part=starting", "error=no database", "sleep=30000"}), options);
  // Both written before the wait starts: a program may take long to start (Wine: a second).
  ASSERT_TRUE(
      Eventually([&] { return ScratchFolder::Read(options.stderr_path) == "no database\n"; }, 20s));
  std::string message;
  // The exception is caught inside the timed action; thrown through TimeOf it would lose the
  // measured time.
  const auto took = TimeOf([&] {
    try {
      child.FirstLine("its port", 300ms);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  });
  // No sooner than the limit, yet far below the probe's sleep of 30 s, so the wait did not last
  // until the child ended.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3000ms);
  EXPECT_NE(message.find(kProbe + " printed no its port within 300 ms"), std::string::npos)
      << message;
  // The unfinished output and the text of the standard error file both belong in the message, to
  // show why the line never came.
  EXPECT_NE(message.find("\"starting\""), std::string::npos) << message;
  EXPECT_NE(message.find("no database"), std::string::npos) << message;
}

TEST(ChildProcess, OutputEndingBeforeTheFirstLineFailsAtOnce) {
  // The probe exits right after this part, which closes its output without a line end; the message
  // must name that end rather than the 20 s limit.
  ChildProcess child(Probe({"part=half a line"}));
  try {
    child.FirstLine("its device path", 20s);
    FAIL() << "no line, yet no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("before its output ended; its output: \"half a line\""),
              std::string::npos)
        << e.what();
  }
}

TEST(ChildProcess, BareProgramNameIsFound) {
#ifdef _WIN32
  // Beside the test, where Windows looks first.
  const RunResult run = RunToEnd({"child_probe.exe", "line=found"});
#else
  // On PATH.
  const RunResult run = RunToEnd({"sh", "-c", "echo found"});
#endif
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "found\n");
}

TEST(ChildProcess, ProgramThatCannotStartIsNamed) {
  try {
    // The constructor itself must throw, not a later wait for output or exit.
    ChildProcess child({kMissingProgram, "arg"});
    FAIL() << "started a missing program";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::string("cannot start ") + kMissingProgram),
              std::string::npos)
        << e.what();
  }
}

#ifdef _WIN32
TEST(ChildProcess, VariableNamesAreMatchedWithoutCaseOnWindows) {
  SetVariable("HRM_REPLACED", "old");
  SetVariable("HRM_REMOVED", "present");
  // The names differ from the inherited ones in case alone. Matched by exact spelling, the
  // inherited "old" and "present" would stay in the child's environment beside the new entry.
  ChildOptions options;
  options.environment = {{"hrm_replaced", "new"}};
  options.unset = {"Hrm_Removed"};
  const RunResult run = RunToEnd(Probe({"env=HRM_REPLACED", "env=HRM_REMOVED"}), options);
  for (const char* name : {"HRM_REPLACED", "HRM_REMOVED"}) SetVariable(name, nullptr);
  EXPECT_EQ(run.output, "HRM_REPLACED=new\nHRM_REMOVED unset\n");
}

TEST(ChildProcess, LimitOnOpenFilesIsRefusedOnWindows) {
  ChildOptions options;
  options.descriptor_limit = 16;
  EXPECT_THROW(ChildProcess(Probe({"line=never"}), options), std::invalid_argument);
}
#endif

// One way to end a child, with the probe's steps and the status expected afterwards. The steps
// must print "ready" before they wait, as the test reads that line first.
struct Ending {
  const char* name;
  std::vector<std::string> steps;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*end)(ChildProcess&);
  int status;  // 0 when it ended by itself, -1 when a signal or TerminateProcess ended it
};

class ChildIsGone : public ::testing::TestWithParam<Ending> {};

TEST_P(ChildIsGone, AfterItIsEnded) {
  ChildProcess child(Probe(GetParam().steps));
  // Once "ready" is read, the probe has its window made or SIGTERM ignored; ended earlier, it
  // might not behave as its row says.
  ASSERT_EQ(child.FirstLine("ready", 10s), "ready");
  // Taken before the child is ended, since id() gives -1 afterwards.
  const int pid = child.id();
  const auto took = TimeOf([&] { GetParam().end(child); });
  EXPECT_TRUE(Gone(pid));
  EXPECT_LT(took, 3000ms);
  EXPECT_EQ(child.id(), -1);
  // A wait of 0 ms: the status must already have been collected when the child was ended.
  EXPECT_EQ(child.WaitForExit(0ms), GetParam().status);
}

const std::vector<std::string> kWaitsReady = {"line=ready", "sleep=30000"};

// Only the window that closes gives 0: WM_CLOSE destroys it, WM_DESTROY posts the quit message,
// and the probe returns from its message loop by itself. Rows whose child ignores the request pass
// Stop 300 ms, which keeps them well within the 3000 ms the test allows.
INSTANTIATE_TEST_SUITE_P(
    Endings, ChildIsGone,
    ::testing::Values(
#ifdef _WIN32
        Ending{"StopOfAWindowThatCloses", {"window=close"}, [](ChildProcess& c) { c.Stop(); }, 0},
        Ending{"StopOfAWindowThatStaysOpen",
               {"window=ignore"},
               [](ChildProcess& c) { c.Stop(300ms); },
               -1},
        Ending{"StopOfAProgramWithoutWindows", kWaitsReady, [](ChildProcess& c) { c.Stop(); }, -1},
#else
        Ending{"StopOfAProgramThatEndsOnTerm", kWaitsReady, [](ChildProcess& c) { c.Stop(); }, -1},
        Ending{"StopOfAProgramThatIgnoresTerm",
               {"ignore-term", "line=ready", "sleep=30000"},
               [](ChildProcess& c) { c.Stop(300ms); },
               -1},
#endif
        Ending{"Kill", kWaitsReady, [](ChildProcess& c) { c.Kill(); }, -1}),
    CaseName());

TEST(ChildProcess, DestructorEndsTheChild) {
  int pid = -1;
  {
    ChildProcess child(Probe(kWaitsReady));
    child.FirstLine("ready", 10s);
    // Copied out, as the object is gone when the check runs. Nothing in the block stops the child,
    // so only the destructor can have ended it.
    pid = child.id();
  }
  EXPECT_TRUE(Gone(pid));
}

TEST(RunToEnd, GivesTheExitStatusAndOutputWithStandardErrorWhenAsked) {
  ChildOptions merged;
  merged.stderr_to_stdout = true;
  const RunResult run = RunToEnd(Probe({"line=out", "error=err", "exit=3"}), merged);
  EXPECT_EQ(run.status, 3);
  // The order is certain because the probe flushes after each step and both streams share one
  // pipe.
  EXPECT_EQ(run.output, "out\nerr\n");
#ifdef _WIN32
  // Windows holds exit codes as unsigned 32-bit numbers: -5 is 4294967291 there and must come back
  // as -5.
  EXPECT_EQ(RunToEnd(Probe({"exit=-5"})).status, -5) << "a signed exit code";
#else
  // The probe raises SIGKILL on itself, so there is no exit code to report.
  EXPECT_EQ(RunToEnd(Probe({"crash"})).status, -1) << "ended by a signal";
#endif
}

TEST(RunToEnd, KillsAProgramStillRunningAtTheLimit) {
  RunResult run;
  const auto took = TimeOf([&] {
    // The limit must leave the probe time to start and print, or the output checked below would be
    // empty.
    run = RunToEnd(Probe({"line=started", "sleep=30000"}), {}, kStartLimit);
  });
  // No status at all marks the limit, apart from the -1 of a program ended by a signal; what it
  // printed until then is still returned.
  EXPECT_FALSE(run.status.has_value());
  EXPECT_EQ(run.output, "started\n");
  EXPECT_LT(took, kStartLimit + 3000ms);
}

}  // namespace
}  // namespace test_support
