// How the cycle survives trouble: it recovers from an error in the middle
// of a download, creates Rec when it is missing, and has the text copy on the disk before the
// terminal is cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "attendance/tests/cycle_fixture.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;
using Files = std::vector<std::pair<std::string, std::string>>;

// The log's form of the time, with month, day and hour unpadded. Rows and file names use padded
// forms of the same moment, such as 2012-06-05 08:00:07 and 201206050800.
const std::string kNow = "2012-6-5 8:00:07";

// The punches differ in card and second, so none is a duplicate of another on the first download
// and the count of stored rows tells exactly how far a cycle got.
SimulatedTerminalConfig FourPunches() {
  return Terminal(2, {Punch("10025", 58, 1), Punch("10026", 58, 2), Punch("10027", 58, 3),
                      Punch("10028", 58, 4)});
}

// One way for a download to break. A fault comes either from failures, which go into the
// terminal's configuration, or from arrange, which acts on the built fixture and terminal. A null
// arrange or mend is skipped.
struct FaultCase {
  const char* name;
  std::vector<CallFailure> failures;
  // Sets the fault up; `fixture` and `terminal` of the running test.
  std::function<void(CycleFixture&, HookedTerminal&)> arrange;
  // Takes the fault away again before the next cycle.
  std::function<void(CycleFixture&)> mend;
  const char* error_text;  // part of the logged error
  // Also fixes the next cycle's totals: with 2 stored before, it reports 2 correct and 2 wrong;
  // with 4 stored before, 0 correct and 4 wrong.
  int stored_before;       // punches stored when the error ended the cycle
};

// A failed case is named in the output by its name, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// The arrange and mend functions are no members, so the protected server_ is made public here.
// They get a CycleFixture& and cast it down to FaultTest, which holds because only this suite's
// tests run them.
class FaultTest : public CycleFixture, public ::testing::WithParamInterface<FaultCase> {
 public:
  using CycleFixture::server_;
  std::filesystem::path Dir() const { return server_.dir(); }
};

TEST_P(FaultTest, ErrorInTheMiddleOfADownload) {
  const FaultCase& c = GetParam();
  MakeDue(2);
  SimulatedTerminalConfig config = FourPunches();
  config.failures = c.failures;
  HookedTerminal terminal(config);
  if (c.arrange) c.arrange(*this, terminal);
  auto presenter = Presenter(terminal);
  presenter->RunCycle();

  ASSERT_EQ(view_.log.size(), 2u);
  EXPECT_EQ(view_.log[0], kNow + " 开始下载机器2的数据...");
  EXPECT_THAT(view_.log[1], ::testing::StartsWith(kNow + " 下载出错:"));
  EXPECT_THAT(view_.log[1], ::testing::HasSubstr(c.error_text));
  EXPECT_EQ(view_.errors, std::vector<std::string>{view_.log[1]}) << "reported as an error";
  EXPECT_TRUE(view_.timer);
  EXPECT_TRUE(view_.button);
  EXPECT_FALSE(dm_.adoCon().Connected());
  EXPECT_FALSE(terminal.Connected());
  EXPECT_TRUE(terminal.Enabled());  // its keypad is not left locked
  EXPECT_THAT(terminal.Calls(), ::testing::Not(::testing::Contains("ClearAttendanceLog(2)")));
  ASSERT_GE(terminal.Calls().size(), 2u);
  EXPECT_EQ(terminal.Calls().end()[-2], "SetDeviceEnabled(2, true)");
  EXPECT_EQ(terminal.Calls().back(), "CloseLink()");
  EXPECT_EQ(terminal.Punches().size(), 4u);
  EXPECT_FALSE(presenter->LastDownload().done);

  if (c.mend) c.mend(*this);
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), std::to_string(c.stored_before));
  EXPECT_EQ(Scalar("select count(*) from SYSLOG"), "0");

  // The next cycle takes the rest; what was stored already comes back as duplicates.
  view_.log.clear();
  presenter->RunCycle();
  EXPECT_EQ(view_.log.at(1), kNow + " 机器2的数据下载完成,共4");
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "4");
  EXPECT_TRUE(terminal.Punches().empty());
  // Its record list starts from nothing: no line of the failed download is left in it.
  EXPECT_EQ(presenter->LastDownload().memoGLog.Count(), 4u);
  EXPECT_EQ(SysLog(), (Table{{"Tovan",
                              "下载时间：" + kNow + ",设备2设备记录数据,共4条,正确" +
                                  std::to_string(4 - c.stored_before) + "条,错误" +
                                  std::to_string(c.stored_before) + "条",
                              "11040"}}));
  EXPECT_EQ(TextCopies().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"TerminalCallFails",
                                {{TerminalCall::kNextRecordText, 3}},
                                nullptr,
                                nullptr,
                                "the terminal call NextRecordText failed",
                                2},
                      FaultCase{"DatabaseGoesDown",
                                {},
                                [](CycleFixture& f, HookedTerminal& terminal) {
                                  // The hook runs before the third read, when two punches have
                                  // been read and stored, hence the 2 below.
                                  terminal.read_hook_at = 3;
                                  terminal.before_read = [&f] {
                                    static_cast<FaultTest&>(f).server_.Stop();
                                  };
                                },
                                [](CycleFixture& f) { static_cast<FaultTest&>(f).server_.Start(); },
                                "",
                                2},
                      FaultCase{"TextCopyCannotBeWritten",
                                {},
                                [](CycleFixture& f, HookedTerminal&) {
                                  // A plain file takes the name of the folder, so Rec can't be
                                  // created. The copy is written after the punches are stored, so
                                  // all four rows are in by then.
                                  std::ofstream(static_cast<FaultTest&>(f).Dir() / "Rec")
                                      << "not a folder";
                                },
                                [](CycleFixture& f) {
                                  std::filesystem::remove(static_cast<FaultTest&>(f).Dir() / "Rec");
                                },
                                "Rec",
                                4}),
    test_support::CaseName());

TEST_F(CycleFixture, ImpossiblePunchTimeEndsTheCycleWithTheTerminalUncleared) {
  MakeDue(2);
  HookedTerminal terminal(
      Terminal(2, {Punch("10025", 58, 1), {"10026", 0, {2012, 13, 5, 8, 0, 1}}}));
  Presenter(terminal, kServiceCycle)->RunCycle();
  EXPECT_EQ(view_.log.back(),
            kNow + " 下载出错:terminal 2 delivered an impossible punch time 2012-13-5 8:0:1");
  EXPECT_TRUE(view_.timer);
  EXPECT_FALSE(dm_.adoCon().Connected());  // the service's link too: its next command reopens it
  EXPECT_EQ(terminal.Punches().size(), 2u);
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "1");
  EXPECT_TRUE(TextCopies().empty());
}

// The fixture must start without Rec, or the test would not show that the cycle creates it.
TEST_F(CycleFixture, TextCopyIsOnDiskBeforeTheClearAndRecIsCreated) {
  ASSERT_FALSE(std::filesystem::exists(RecFolder()));
  MakeDue(2);
  HookedTerminal terminal(FourPunches());
  Files at_clear;
  // The folder is read inside the hook, while the punches are still on the terminal. Read after
  // the cycle, the files would say nothing about the order.
  terminal.before_clear = [&] { at_clear = TextCopies(); };
  Presenter(terminal)->RunCycle();
  // The name is the terminal number and the minute of the download, 2 and 2012-06-05 08:00. Each
  // line holds the card padded on the left to nine characters, the time and a last field, split by
  // tabs and ended by CR LF.
  EXPECT_EQ(at_clear, (Files{{"2-201206050800.dat",
                              "    10025\t2012-06-05 07:58:01\t2\r\n"
                              "    10026\t2012-06-05 07:58:02\t2\r\n"
                              "    10027\t2012-06-05 07:58:03\t2\r\n"
                              "    10028\t2012-06-05 07:58:04\t2\r\n"}}));
  EXPECT_TRUE(terminal.Punches().empty());
}

}  // namespace
}  // namespace attendance::testing
