// The in-memory terminal: what each call answers, the configured refusals and failures, the log.
#include "attendance/terminal/simulated_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace attendance {
namespace {

using ::testing::ElementsAre;

// Fills only the text number and leaves the numeric one 0, which is what ReadText leaves in its
// Record too.
SimulatedPunch TextPunch(std::string number, PunchTime time) {
  return {std::move(number), 0, time};
}

// The counterpart for number mode, with the text left empty.
SimulatedPunch NumberPunch(std::int32_t number, PunchTime time) {
  return {"", number, time};
}

// One record as delivered by either reading call.
struct Record {
  // Each reading call fills only one of text and number; the other keeps its default, so expected
  // records must spell it as "" or 0.
  std::string text;
  std::int32_t number = 0;
  PunchTime time;

  // Lets the matchers compare whole records, time included.
  bool operator==(const Record&) const = default;
};

// Gives nullopt whenever the call answers false, be it at the end of the load, in the wrong mode
// or without a link. A configured failure passes through as an exception. The extra values are
// dropped.
std::optional<Record> ReadText(AttendanceTerminal& terminal, std::int32_t machine) {
  Record r;
  std::int32_t extra1 = -1, extra2 = -1, inout = 77;
  if (!terminal.NextRecordText(machine, r.text, extra1, extra2, r.time.year, r.time.month,
                               r.time.day, r.time.hour, r.time.minute, r.time.second, inout))
    return std::nullopt;
  return r;
}

std::optional<Record> ReadNumber(AttendanceTerminal& terminal, std::int32_t machine) {
  Record r;
  std::int32_t e1 = -1, e2 = -1, e3 = -1, e4 = -1;
  if (!terminal.NextRecordNumber(machine, r.number, e1, e2, r.time.year, r.time.month, r.time.day,
                                 r.time.hour, r.time.minute, r.time.second, e3, e4))
    return std::nullopt;
  return r;
}

// A download in the cycle's order; returns the records read.
std::vector<Record> Download(SimulatedTerminal& terminal, std::int32_t machine) {
  std::vector<Record> records;
  // Leaves at once when the open is refused: nothing was linked, so there is nothing to enable or
  // close.
  if (!terminal.OpenNetworkLink("192.168.1.201", 4370)) return records;
  terminal.PostConnectCall(machine, kPostConnectValue);
  terminal.SetDeviceEnabled(machine, false);
  std::int32_t count = 0;
  terminal.ReadStatus(machine, kRecordCountStatusItem, count);
  // A count of 0 or less skips the load altogether, so the log then holds no load or reading
  // calls.
  if (count > 0 && terminal.LoadAttendanceLog(machine)) {
    // Asked once after the load, as it decides which reading call the whole loop uses.
    const bool text = terminal.UsesTextEnrolment(machine);
    // The loop ends on the first call that delivers nothing, so reading n records logs n + 1
    // calls.
    while (auto record = text ? ReadText(terminal, machine) : ReadNumber(terminal, machine))
      records.push_back(*record);
  }
  // Clears only when as many records were read as the terminal reported, so none are lost unread.
  // With a refused load and two punches, 0 is not 2 and the clear is left out; with a count of 0,
  // 0 equals 0 and the clear is still made.
  if (static_cast<std::int32_t>(records.size()) == count) terminal.ClearAttendanceLog(machine);
  terminal.PostDownloadCall(machine);
  // Must come before the close, since the terminal accepts it only while linked. An exception from
  // a call above skips this line and the close.
  terminal.SetDeviceEnabled(machine, true);
  terminal.CloseLink();
  return records;
}

constexpr PunchTime kMorning{2012, 6, 5, 7, 58, 13};
// This and the next are dates no calendar has; the terminal must deliver them unchanged, neither
// corrected nor dropped.
constexpr PunchTime kMonth13{2012, 13, 5, 8, 0, 0};
constexpr PunchTime kFebruary30{2012, 2, 30, 8, 1, 2};

TEST(SimulatedTerminalTest, TextModeDownloadDeliversEveryPunchAsGivenAndLogsEachCall) {
  SimulatedTerminalConfig config;
  config.machine_number = 5;
  // Ordinary, blank, empty and non-ASCII numbers, to show that the text is passed on as it is and
  // that an empty one doesn't end the reading.
  config.punches = {TextPunch("10025", kMorning), TextPunch(" \t", kMonth13),
                    TextPunch("", kFebruary30), TextPunch("张三", kMorning)};
  SimulatedTerminal terminal(config);

  EXPECT_THAT(Download(terminal, 5),
              ElementsAre(Record{"10025", 0, kMorning}, Record{" \t", 0, kMonth13},
                          Record{"", 0, kFebruary30}, Record{"张三", 0, kMorning}));
  // Four punches need five NextRecordText calls, the last of which finds nothing. Since four were
  // read and four reported, the clear follows.
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenNetworkLink(\"192.168.1.201\", 4370)", "PostConnectCall(5, 65535)",
                          "SetDeviceEnabled(5, false)", "ReadStatus(5, 6)", "LoadAttendanceLog(5)",
                          "UsesTextEnrolment(5)", "NextRecordText(5)", "NextRecordText(5)",
                          "NextRecordText(5)", "NextRecordText(5)", "NextRecordText(5)",
                          "ClearAttendanceLog(5)", "PostDownloadCall(5)",
                          "SetDeviceEnabled(5, true)", "CloseLink()"));
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.Connected());
}

TEST(SimulatedTerminalTest, NumberModeReadsOnlyThroughNextRecordNumber) {
  SimulatedTerminalConfig config;
  config.machine_number = 2;
  config.mode = EnrolmentMode::kNumber;
  // Covers a negative number, the largest 32-bit one and time fields far out of range, all of
  // which must come back unchanged.
  config.punches = {NumberPunch(10025, kMorning), NumberPunch(-1, kMonth13),
                    NumberPunch(2147483647, {67548, 65542, 5, 8, 0, 0})};
  SimulatedTerminal terminal(config);
  ASSERT_TRUE(terminal.OpenUsbLink(2));
  ASSERT_TRUE(terminal.LoadAttendanceLog(2));
  EXPECT_FALSE(terminal.UsesTextEnrolment(2));
  // The refused text read must not use up a record: the next line still gets the first punch.
  EXPECT_EQ(ReadText(terminal, 2), std::nullopt);
  EXPECT_EQ(ReadNumber(terminal, 2), (Record{"", 10025, kMorning}));
  EXPECT_EQ(ReadNumber(terminal, 2), (Record{"", -1, kMonth13}));
  EXPECT_EQ(ReadNumber(terminal, 2), (Record{"", 2147483647, {67548, 65542, 5, 8, 0, 0}}));
  EXPECT_EQ(ReadNumber(terminal, 2), std::nullopt);
  // Asking again past the end keeps answering nothing rather than starting over.
  EXPECT_EQ(ReadNumber(terminal, 2), std::nullopt);
}

TEST(SimulatedTerminalTest, OpensAnswerOnlyForTheTerminalsMachineNumberAndRate) {
  // The rows rely on machine number 5, set in the loop, and on the config's default baud rate
  // being 115200.
  const struct {
    const char* what;
    bool link_refused;
    // A plain function pointer is enough because the lambdas capture nothing.
    bool (*open)(AttendanceTerminal&);
    bool connects;
  } cases[] = {
      {"serial", false, [](AttendanceTerminal& t) { return t.OpenSerialLink(1, 5, 115200); }, true},
      {"serial, other machine", false,
       [](AttendanceTerminal& t) { return t.OpenSerialLink(1, 6, 115200); }, false},
      {"serial, other rate", false,
       [](AttendanceTerminal& t) { return t.OpenSerialLink(1, 5, 9600); }, false},
      {"network", false, [](AttendanceTerminal& t) { return t.OpenNetworkLink("h", 1); }, true},
      {"usb", false, [](AttendanceTerminal& t) { return t.OpenUsbLink(5); }, true},
      {"usb, other machine", false, [](AttendanceTerminal& t) { return t.OpenUsbLink(4); }, false},
      {"serial, refused", true,
       [](AttendanceTerminal& t) { return t.OpenSerialLink(1, 5, 115200); }, false},
      {"network, refused", true, [](AttendanceTerminal& t) { return t.OpenNetworkLink("h", 1); },
       false},
      {"usb, refused", true, [](AttendanceTerminal& t) { return t.OpenUsbLink(5); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedTerminalConfig config;
    config.machine_number = 5;
    config.link_refused = c.link_refused;
    // A new terminal for each row, so no link carries over from the row before.
    SimulatedTerminal terminal(config);
    EXPECT_EQ(c.open(terminal), c.connects);
    EXPECT_EQ(terminal.Connected(), c.connects);
    // Checks through a call that needs the link that the open's answer and the later behaviour
    // agree.
    EXPECT_EQ(terminal.PostConnectCall(5, kPostConnectValue), c.connects);
  }
}

TEST(SimulatedTerminalTest, UnlinkedOrOtherMachineAnswersFalseAndLeavesOutputsAlone) {
  SimulatedTerminalConfig config;
  config.machine_number = 5;
  config.punches = {TextPunch("1", kMorning)};
  SimulatedTerminal terminal(config);
  // A value no answer here would give, so an output written by a refused call would show.
  std::int32_t count = -7;
  EXPECT_FALSE(terminal.ReadStatus(5, kRecordCountStatusItem, count));  // before any open
  EXPECT_EQ(count, -7);
  ASSERT_TRUE(terminal.OpenNetworkLink("h", 1));
  EXPECT_FALSE(terminal.ReadStatus(6, kRecordCountStatusItem, count));  // another machine
  EXPECT_FALSE(terminal.ReadStatus(5, 1, count));                       // another status item
  EXPECT_EQ(count, -7);
  EXPECT_FALSE(terminal.SetDeviceEnabled(6, false));
  // The refused disable for machine 6 must not have reached the flag.
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.ClearAttendanceLog(6));
  EXPECT_FALSE(terminal.LoadAttendanceLog(6));
  EXPECT_TRUE(terminal.LoadAttendanceLog(5));
  EXPECT_TRUE(terminal.CloseLink());
  // The first close ended the link, so the second has none to end.
  EXPECT_FALSE(terminal.CloseLink());
  EXPECT_EQ(ReadText(terminal, 5), std::nullopt);  // the load ended with the link
  EXPECT_FALSE(terminal.ClearAttendanceLog(5));
  // Neither the clear for another machine nor the one after the close may remove the punch.
  EXPECT_EQ(terminal.Punches().size(), 1u);
}

TEST(SimulatedTerminalTest, RefusedLoadLeavesNothingToReadAndTheTerminalUncleared) {
  SimulatedTerminalConfig config;
  config.load_refused = true;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
  SimulatedTerminal terminal(config);
  // Machine 1 is not set here, so the test leans on it being the config's default. The status
  // still reports 2, but nothing can be read, so Download makes no clear.
  EXPECT_TRUE(Download(terminal, 1).empty());
  EXPECT_EQ(terminal.Punches().size(), 2u);
  EXPECT_THAT(terminal.Calls(), ::testing::Not(::testing::Contains("ClearAttendanceLog(1)")));
}

TEST(SimulatedTerminalTest, ReportedCountCanDifferFromThePunchesUntilAClear) {
  // Two punches are held, so these are counts below, above and, with -1, outside what a real count
  // could be.
  for (const std::int32_t reported : {0, 1, 3, -1}) {
    SCOPED_TRACE(reported);
    SimulatedTerminalConfig config;
    config.reported_count = reported;
    config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
    SimulatedTerminal terminal(config);
    ASSERT_TRUE(terminal.OpenUsbLink(1));
    std::int32_t count = 0;
    EXPECT_TRUE(terminal.ReadStatus(1, kRecordCountStatusItem, count));
    EXPECT_EQ(count, reported);
    ASSERT_TRUE(terminal.LoadAttendanceLog(1));
    // The reported count doesn't limit reading: both punches arrive even when 0 or -1 was
    // reported, and the third read finds none.
    EXPECT_TRUE(ReadText(terminal, 1));
    EXPECT_TRUE(ReadText(terminal, 1));
    EXPECT_FALSE(ReadText(terminal, 1));
    EXPECT_TRUE(terminal.ClearAttendanceLog(1));
    EXPECT_TRUE(terminal.ReadStatus(1, kRecordCountStatusItem, count));
    // The clear drops the configured count along with the punches, so the real count of 0 shows.
    EXPECT_EQ(count, 0);
  }
}

TEST(SimulatedTerminalTest, ConfiguredCallFailsOnceAsACallAfterBeingLogged) {
  SimulatedTerminalConfig config;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning), TextPunch("3", kMorning)};
  // Aims at the second NextRecordText call, counted from 1; the first and third go through.
  config.failures = {{TerminalCall::kNextRecordText, 2}};
  SimulatedTerminal terminal(config);
  ASSERT_TRUE(terminal.OpenUsbLink(1));
  ASSERT_TRUE(terminal.LoadAttendanceLog(1));
  EXPECT_EQ(ReadText(terminal, 1)->text, "1");
  EXPECT_THROW(ReadText(terminal, 1), TerminalCallError);
  // The failed call consumed no record.
  EXPECT_EQ(ReadText(terminal, 1)->text, "2");
  // Two records were delivered but three reads are logged, as the failed one is logged before it
  // throws.
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenUsbLink(1)", "LoadAttendanceLog(1)", "NextRecordText(1)",
                          "NextRecordText(1)", "NextRecordText(1)"));
}

TEST(SimulatedTerminalTest, FailureOfAnyCallNamesIt) {
  // Goes through the whole table, so a call added there is tested too and must be reached by the
  // code in the try block.
  for (const auto& info : kTerminalCalls) {
    SCOPED_TRACE(info.name);
    SimulatedTerminalConfig config;
    config.failures = {{info.call, 1}};
    config.punches = {TextPunch("1", kMorning)};
    SimulatedTerminal terminal(config);
    try {
      // In text mode over the network this makes ten of the calls; the serial and USB opens and
      // NextRecordNumber are left for the direct calls below.
      Download(terminal, 1);
      std::int32_t n = 0;
      std::string s;
      terminal.OpenSerialLink(1, 1, kSerialBaudRate);
      terminal.OpenUsbLink(1);
      // One variable can serve for all the number outputs because their values aren't looked at.
      terminal.NextRecordText(1, s, n, n, n, n, n, n, n, n, n);
      terminal.NextRecordNumber(1, n, n, n, n, n, n, n, n, n, n, n);
      // Reached only if the configured failure never came.
      ADD_FAILURE() << "no failure";
    } catch (const TerminalCallError& e) {
      EXPECT_EQ(std::string(e.what()), "the terminal call " + std::string(info.name) + " failed");
    }
  }
}

TEST(SimulatedTerminalTest, RecordsReadAreThoseHeldAtTheLoad) {
  SimulatedTerminalConfig config;
  config.punches = {TextPunch("1", kMorning)};
  SimulatedTerminal terminal(config);
  ASSERT_TRUE(terminal.OpenUsbLink(1));
  ASSERT_TRUE(terminal.LoadAttendanceLog(1));
  // Added after the load took its copy, so it shows only after the next load.
  terminal.AddPunch(TextPunch("2", kMorning));
  EXPECT_EQ(ReadText(terminal, 1)->text, "1");
  EXPECT_FALSE(ReadText(terminal, 1));
  ASSERT_TRUE(terminal.LoadAttendanceLog(1));
  // A new load starts again from the first punch, including those read before.
  EXPECT_EQ(ReadText(terminal, 1)->text, "1");
  EXPECT_EQ(ReadText(terminal, 1)->text, "2");
}

TEST(SimulatedTerminalTest, ADownloadStoppedByAFailureLeavesThePunchesForTheNextOne) {
  SimulatedTerminalConfig config;
  config.machine_number = 9;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
  // The first punch is read and the second read throws, so Download never gets to the clear, the
  // enable or the close.
  config.failures = {{TerminalCall::kNextRecordText, 2}};
  SimulatedTerminal terminal(config);
  EXPECT_THROW(Download(terminal, 9), TerminalCallError);
  EXPECT_FALSE(terminal.Enabled());  // whoever ran the download must recover the terminal
  // Enabling needs a link. Opening again also discards what was left of the interrupted load.
  ASSERT_TRUE(terminal.OpenUsbLink(9));
  terminal.SetDeviceEnabled(9, true);
  terminal.CloseLink();
  terminal.ClearCalls();
  // The failure doesn't return: the occurrence count runs on from 2 across downloads, so these
  // reads are the third to the fifth. Two records expected also means that ClearCalls must leave
  // that count alone.
  EXPECT_EQ(Download(terminal, 9).size(), 2u);
  EXPECT_TRUE(terminal.Punches().empty());
}

}  // namespace
}  // namespace attendance
