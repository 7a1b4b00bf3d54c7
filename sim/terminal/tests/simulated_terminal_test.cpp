// The in-memory terminal: what each SDK call answers, the SDK calls each cycle operation makes,
// the configured refusals and failures, the log.
#include "sim/terminal/simulated_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

using attendance::AttendanceTerminal;
using attendance::kPostConnectValue;
using attendance::kRecordCountStatusItem;
using attendance::kSerialBaudRate;
using attendance::kTerminalCalls;
using attendance::LinkKind;
using attendance::PunchRecord;
using attendance::PunchTime;
using attendance::TerminalCall;
using attendance::TerminalCallError;
using attendance::TerminalLink;

using ::testing::ElementsAre;

SimulatedPunch TextPunch(std::string number, PunchTime time) {
  return {std::move(number), 0, time};
}

SimulatedPunch NumberPunch(std::int32_t number, PunchTime time) {
  return {"", number, time};
}

TerminalLink Usb(std::int32_t machine) {
  return {LinkKind::kUsb, machine, "", 0};
}

// A download in the cycle's order; returns the records read.
std::vector<PunchRecord> Download(AttendanceTerminal& terminal, std::int32_t machine) {
  std::vector<PunchRecord> records;
  if (!terminal.Open({LinkKind::kNetwork, machine, "192.168.1.201", 4370})) return records;
  terminal.SetEnabled(machine, false);
  const std::int32_t count = terminal.RecordCount(machine).value_or(0);
  if (count > 0 && terminal.LoadRecords(machine)) {
    while (auto record = terminal.NextRecord(machine)) records.push_back(*record);
  }
  if (static_cast<std::int32_t>(records.size()) == count) terminal.ClearRecords(machine);
  terminal.FinishDownload(machine);
  terminal.SetEnabled(machine, true);
  terminal.Close();
  return records;
}

constexpr PunchTime kMorning{2012, 6, 5, 7, 58, 13};
constexpr PunchTime kMonth13{2012, 13, 5, 8, 0, 0};
constexpr PunchTime kFebruary30{2012, 2, 30, 8, 1, 2};

TEST(SimulatedTerminalTest, TextModeDownloadDeliversEveryPunchAsGivenAndLogsEachCall) {
  SimulatedTerminalConfig config;
  config.machine_number = 5;
  config.punches = {TextPunch("10025", kMorning), TextPunch(" \t", kMonth13),
                    TextPunch("", kFebruary30), TextPunch("张三", kMorning),
                    TextPunch("\xFF\x31\xE5\xBC", kMorning)};
  SimulatedTerminal terminal(config);

  // Bytes that make no UTF-8 character come as \xNN: the core takes UTF-8 only.
  EXPECT_THAT(Download(terminal, 5),
              ElementsAre(PunchRecord{"10025", kMorning}, PunchRecord{" \t", kMonth13},
                          PunchRecord{"", kFebruary30}, PunchRecord{"张三", kMorning},
                          PunchRecord{"\\xFF1\\xE5\\xBC", kMorning}));
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenNetworkLink(\"192.168.1.201\", 4370)", "PostConnectCall(5, 65535)",
                          "SetDeviceEnabled(5, false)", "ReadStatus(5, 6)", "LoadAttendanceLog(5)",
                          "UsesTextEnrolment(5)", "NextRecordText(5)", "NextRecordText(5)",
                          "NextRecordText(5)", "NextRecordText(5)", "NextRecordText(5)",
                          "NextRecordText(5)", "ClearAttendanceLog(5)", "PostDownloadCall(5)",
                          "SetDeviceEnabled(5, true)", "CloseLink()"));
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.Connected());
}

TEST(SimulatedTerminalTest, NumberModeReadsOnlyThroughNextRecordNumberAsDecimalText) {
  SimulatedTerminalConfig config;
  config.machine_number = 2;
  config.mode = EnrolmentMode::kNumber;
  config.punches = {NumberPunch(10025, kMorning), NumberPunch(-1, kMonth13),
                    NumberPunch(2147483647, {67548, 65542, 5, 8, 0, 0})};
  SimulatedTerminal terminal(config);
  ASSERT_TRUE(terminal.Open(Usb(2)));
  ASSERT_TRUE(terminal.LoadAttendanceLog(2));
  EXPECT_FALSE(terminal.UsesTextEnrolment(2));
  EXPECT_EQ(terminal.NextPunch(2, EnrolmentMode::kText), std::nullopt);
  EXPECT_EQ(terminal.NextPunch(2, EnrolmentMode::kNumber), NumberPunch(10025, kMorning));
  ASSERT_TRUE(terminal.LoadRecords(2));
  EXPECT_EQ(terminal.NextRecord(2), (PunchRecord{"10025", kMorning}));
  EXPECT_EQ(terminal.NextRecord(2), (PunchRecord{"-1", kMonth13}));
  EXPECT_EQ(terminal.NextRecord(2), (PunchRecord{"2147483647", {67548, 65542, 5, 8, 0, 0}}));
  EXPECT_EQ(terminal.NextRecord(2), std::nullopt);
  EXPECT_EQ(terminal.NextRecord(2), std::nullopt);
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenUsbLink(2)", "PostConnectCall(2, 65535)", "LoadAttendanceLog(2)",
                          "UsesTextEnrolment(2)", "NextRecordText(2)", "NextRecordNumber(2)",
                          "LoadAttendanceLog(2)", "UsesTextEnrolment(2)", "NextRecordNumber(2)",
                          "NextRecordNumber(2)", "NextRecordNumber(2)", "NextRecordNumber(2)",
                          "NextRecordNumber(2)"));
}

TEST(SimulatedTerminalTest, OpensAnswerOnlyForTheTerminalsMachineNumberAndRate) {
  const TerminalLink serial{LinkKind::kSerial, 5, "", 1};
  const TerminalLink network{LinkKind::kNetwork, 0, "h", 1};
  const struct {
    const char* what;
    bool link_refused;
    TerminalLink link;
    std::int32_t baud_rate;
    bool connects;
  } cases[] = {
      {"serial", false, serial, 115200, true},
      {"serial, other machine", false, {LinkKind::kSerial, 6, "", 1}, 115200, false},
      {"serial, other rate", false, serial, 9600, false},
      {"network", false, network, 0, true},
      {"usb", false, Usb(5), 0, true},
      {"usb, other machine", false, Usb(4), 0, false},
      {"serial, refused", true, serial, 115200, false},
      {"network, refused", true, network, 0, false},
      {"usb, refused", true, Usb(5), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedTerminalConfig config;
    config.machine_number = 5;
    config.link_refused = c.link_refused;
    SimulatedTerminal terminal(config);
    EXPECT_EQ(terminal.OpenLink(c.link, c.baud_rate), c.connects);
    EXPECT_EQ(terminal.Connected(), c.connects);
    EXPECT_EQ(terminal.PostConnectCall(5, kPostConnectValue), c.connects);
    // The cycle's open makes the same call, always at kSerialBaudRate, and PostConnectCall
    // after it when it connects.
    if (c.baud_rate != 115200 && c.link.kind == LinkKind::kSerial) continue;
    SimulatedTerminal cycle(config);
    EXPECT_EQ(cycle.Open(c.link), c.connects);
    EXPECT_EQ(cycle.Calls().size(), cycle.Connected() ? 2u : 1u);
  }
}

TEST(SimulatedTerminalTest, UnlinkedOrOtherMachineAnswersFalse) {
  SimulatedTerminalConfig config;
  config.machine_number = 5;
  config.punches = {TextPunch("1", kMorning)};
  SimulatedTerminal terminal(config);
  EXPECT_EQ(terminal.RecordCount(5), std::nullopt);  // before any open
  ASSERT_TRUE(terminal.Open({LinkKind::kNetwork, 5, "h", 1}));
  EXPECT_EQ(terminal.RecordCount(6), std::nullopt);    // another machine
  EXPECT_EQ(terminal.ReadStatus(5, 1), std::nullopt);  // another status item
  EXPECT_EQ(terminal.ReadStatus(5, kRecordCountStatusItem), 1);
  EXPECT_FALSE(terminal.SetEnabled(6, false));
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.ClearRecords(6));
  EXPECT_FALSE(terminal.LoadRecords(6));
  EXPECT_TRUE(terminal.LoadRecords(5));
  EXPECT_TRUE(terminal.Close());
  EXPECT_FALSE(terminal.Close());
  EXPECT_EQ(terminal.NextRecord(5), std::nullopt);  // the load ended with the link
  EXPECT_FALSE(terminal.ClearRecords(5));
  EXPECT_EQ(terminal.Punches().size(), 1u);
  // Heard all the same, as the control hears calls made without a link.
  EXPECT_EQ(terminal.Calls().front(), "ReadStatus(5, 6)");
  EXPECT_EQ(terminal.Calls().back(), "ClearAttendanceLog(5)");
}

TEST(SimulatedTerminalTest, RefusedLoadLeavesNothingToReadAndTheTerminalUncleared) {
  SimulatedTerminalConfig config;
  config.load_refused = true;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
  SimulatedTerminal terminal(config);
  EXPECT_TRUE(Download(terminal, 1).empty());
  EXPECT_EQ(terminal.Punches().size(), 2u);
  EXPECT_THAT(terminal.Calls(), ::testing::Not(::testing::Contains("ClearAttendanceLog(1)")));
}

TEST(SimulatedTerminalTest, ReportedCountCanDifferFromThePunchesUntilAClear) {
  for (const std::int32_t reported : {0, 1, 3, -1}) {
    SCOPED_TRACE(reported);
    SimulatedTerminalConfig config;
    config.reported_count = reported;
    config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
    SimulatedTerminal terminal(config);
    ASSERT_TRUE(terminal.Open(Usb(1)));
    EXPECT_EQ(terminal.RecordCount(1), reported);
    ASSERT_TRUE(terminal.LoadRecords(1));
    EXPECT_TRUE(terminal.NextRecord(1));
    EXPECT_TRUE(terminal.NextRecord(1));
    EXPECT_FALSE(terminal.NextRecord(1));
    EXPECT_TRUE(terminal.ClearRecords(1));
    EXPECT_EQ(terminal.RecordCount(1), 0);
  }
}

TEST(SimulatedTerminalTest, ConfiguredCallFailsOnceAsACallAfterBeingLogged) {
  SimulatedTerminalConfig config;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning), TextPunch("3", kMorning)};
  config.failures = {{TerminalCall::kNextRecordText, 2}};
  SimulatedTerminal terminal(config);
  ASSERT_TRUE(terminal.Open(Usb(1)));
  ASSERT_TRUE(terminal.LoadRecords(1));
  EXPECT_EQ(terminal.NextRecord(1)->enrolment_number, "1");
  EXPECT_THROW(terminal.NextRecord(1), TerminalCallError);
  // The failed call consumed no record.
  EXPECT_EQ(terminal.NextRecord(1)->enrolment_number, "2");
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenUsbLink(1)", "PostConnectCall(1, 65535)", "LoadAttendanceLog(1)",
                          "UsesTextEnrolment(1)", "NextRecordText(1)", "NextRecordText(1)",
                          "NextRecordText(1)"));
}

TEST(SimulatedTerminalTest, AFailedPostConnectCallClosesTheLinkAgain) {
  // Whether the close fails as well: the open reports the failure that stopped it either way.
  for (const bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails);
    SimulatedTerminalConfig config;
    config.failures = {{TerminalCall::kPostConnectCall, 1}};
    if (close_fails) config.failures.push_back({TerminalCall::kCloseLink, 1});
    SimulatedTerminal terminal(config);
    try {
      terminal.Open(Usb(1));
      ADD_FAILURE() << "no failure";
    } catch (const TerminalCallError& e) {
      EXPECT_STREQ(e.what(), "the terminal call PostConnectCall failed");
    }
    EXPECT_THAT(terminal.Calls(),
                ElementsAre("OpenUsbLink(1)", "PostConnectCall(1, 65535)", "CloseLink()"));
    EXPECT_EQ(terminal.Connected(), close_fails);  // a failed call changes nothing
  }
}

TEST(SimulatedTerminalTest, FailureOfAnyCallNamesIt) {
  for (const auto& info : kTerminalCalls) {
    SCOPED_TRACE(info.name);
    SimulatedTerminalConfig config;
    config.failures = {{info.call, 1}};
    config.punches = {TextPunch("1", kMorning)};
    SimulatedTerminal terminal(config);
    try {
      Download(terminal, 1);
      terminal.Open({LinkKind::kSerial, 1, "", 1});
      terminal.Open(Usb(1));
      terminal.NextPunch(1, EnrolmentMode::kNumber);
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
  ASSERT_TRUE(terminal.Open(Usb(1)));
  ASSERT_TRUE(terminal.LoadRecords(1));
  terminal.AddPunch(TextPunch("2", kMorning));
  EXPECT_EQ(terminal.NextRecord(1)->enrolment_number, "1");
  EXPECT_FALSE(terminal.NextRecord(1));
  ASSERT_TRUE(terminal.LoadRecords(1));
  EXPECT_EQ(terminal.NextRecord(1)->enrolment_number, "1");
  EXPECT_EQ(terminal.NextRecord(1)->enrolment_number, "2");
}

TEST(SimulatedTerminalTest, ADownloadStoppedByAFailureLeavesThePunchesForTheNextOne) {
  SimulatedTerminalConfig config;
  config.machine_number = 9;
  config.punches = {TextPunch("1", kMorning), TextPunch("2", kMorning)};
  config.failures = {{TerminalCall::kNextRecordText, 2}};
  SimulatedTerminal terminal(config);
  EXPECT_THROW(Download(terminal, 9), TerminalCallError);
  EXPECT_FALSE(terminal.Enabled());  // whoever ran the download must recover the terminal
  ASSERT_TRUE(terminal.Open(Usb(9)));
  terminal.SetEnabled(9, true);
  terminal.Close();
  terminal.ClearCalls();
  EXPECT_EQ(Download(terminal, 9).size(), 2u);
  EXPECT_TRUE(terminal.Punches().empty());
}

}  // namespace
}  // namespace sim
