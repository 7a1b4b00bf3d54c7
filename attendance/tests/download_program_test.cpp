// DownloadProgram::Start: a failed start-up check makes nothing more; a passed one makes the
// cycle's parts once and a presenter over them, the host's program folder and the given policy.
#include "attendance/download_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "attendance/tests/cycle_fixture.h"

namespace attendance::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

// Start runs the real DownloadProgram::Start with a maker that counts its calls and hands out the
// test's terminal and the fixture's view, so a test can tell whether the start-up check let the
// program get as far as its parts. The parts refer to the terminal, so it has to outlive the
// program.
class DownloadProgramTest : public CycleFixture {
 protected:
  std::unique_ptr<DownloadProgram> Start(AttendanceTerminal& terminal, CyclePolicy policy) {
    return DownloadProgram::Start(host_, user_, policy, [&](DownloadClock&) {
      ++parts_made_;
      return CycleParts{terminal, view_};
    });
  }

  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // Start reads them. Binary mode keeps them unchanged.
  void WriteSettings(const std::string& bytes) {
    std::ofstream(server_.dir() / "dbcon.dll", std::ios::binary) << bytes;
  }

  int parts_made_ = 0;
};

TEST_F(DownloadProgramTest, FailedStartUpCheckMakesNoPartsAndNoPresenter) {
  const std::string key = platform::Utf8ToAnsi(DbConKeyText);
  const struct {
    const char* what;
    std::string settings;
  } cases[] = {
      {"no server", WriteDbConRecord({"127.0.0.1", FreePort(), "", 0}, key)},
      {"unusable settings", FormatDbConRecord({"3132", "ZZ", "", "0"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.settings);
    // Both cases share the fixture's host, so its record is emptied first; each failure must
    // account for exactly one message and one end.
    host_.messages.clear();
    host_.ends = 0;
    HookedTerminal terminal(Terminal(2));
    EXPECT_FALSE(Start(terminal, kServiceCycle)) << "a program after a failed check";
    // The counter is not reset between the cases, so it shows that neither has made parts.
    EXPECT_EQ(parts_made_, 0);
    EXPECT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.ends, 1);
  }
}

TEST_F(DownloadProgramTest, StartedProgramRunsItsPolicysCycleOverItsParts) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13)}));
  const auto program = Start(terminal, kServiceCycle);
  // Stops here on failure, since program is dereferenced below.
  ASSERT_TRUE(program);
  EXPECT_EQ(parts_made_, 1);
  program->Presenter().RunCycle();
  EXPECT_THAT(view_.log, ElementsAre(EndsWith(" 开始下载机器2的数据..."),
                                     EndsWith(" 机器2的数据下载完成,共1...")));
  EXPECT_THAT(view_.events, ElementsAre("timer off", "button off", "timer on", "button on"));
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_EQ(TextCopies().size(), 1u);  // below the host's program folder
  EXPECT_THAT(host_.messages, IsEmpty());
}

}  // namespace
}  // namespace attendance::testing
