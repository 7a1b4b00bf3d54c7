// The download cycle against a demo HRM database on the real dataserver and the in-memory
// terminal: terminal calls, log lines, text copies and rows for each kind of download, and the
// differences of the service's cycle; then the whole cycle against a served network terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "attendance/terminal/network/network_terminal.h"
#include "attendance/terminal/tests/download_calls.h"
#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/network_server.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Table = std::vector<std::vector<std::string>>;
using Files = std::vector<std::pair<std::string, std::string>>;

// The clock text that opens each log line and the SYSLOG summary. Month, day and hour carry no
// leading zero here, while the same moment reads 2012-06-05 08:00:07 in the database and
// 201206050800 in the name of a text copy.
const std::string kNow = "2012-6-5 8:00:07";

// Nothing is put between the time and the line, so each expected line has to begin with its own
// space: " 开始..." becomes "2012-6-5 8:00:07 开始...".
std::vector<std::string> Logged(const std::vector<std::string>& lines) {
  std::vector<std::string> logged;
  for (const auto& line : lines) logged.push_back(kNow + line);
  return logged;
}

std::string M(int machine) {
  return std::to_string(machine);
}

// The record count is the one the terminal reports, not the sum of the other two: a terminal that
// reports 1 but hands over 2 good punches gives 共1条,正确2条,错误0条. The machine is an int, so device
// 007 appears here as 7 although its log lines and text copy keep 007.
std::string Summary(int machine, int records, int correct, int error) {
  return "下载时间：" + kNow + ",设备" + M(machine) + "设备记录数据,共" + M(records) + "条,正确" +
         M(correct) + "条,错误" + M(error) + "条";
}

// The tray cycle logs this pair once punches have been read, even when the download then counts as
// failed. It is absent when the terminal held no records, refused to load its log or was not
// reached.
const std::vector<std::string> kRecalculation = {" 开始处理计算考勤数据...",
                                                 " 处理计算考勤数据结束..."};

// The first list is taken by value, so the append changes a copy and the shared constants passed
// as the second argument stay as they are.
std::vector<std::string> Plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

using CycleFixtureTest = CycleFixture;

// One download anchored in full: a text terminal over TCP/IP with a number longer than 9.
TEST_F(CycleFixtureTest, TrayDownloadOfATextTerminal) {
  MakeDue(2);
  // Punch takes the enrolment, then minute and second, so ("10025", 58, 13) is the punch that
  // appears as 07:58:13 in the text copy and in TIMCDA.
  HookedTerminal terminal(
      Terminal(2, {Punch("10025", 58, 13), Punch("10026", 59, 2), Punch("123456789012", 59, 30)}));
  // Without a policy argument the presenter runs the tray's cycle; the service tests pass
  // kServiceCycle. It is kept in a variable here because LastDownload is examined after the cycle.
  const auto presenter = Presenter(terminal);
  presenter->RunCycle();

  // Three punches take four reads, the fourth finding no further record. The order matters as
  // well: the log is cleared only after the last read, and the terminal is enabled again before
  // the link closes.
  EXPECT_THAT(terminal.Calls(),
              ElementsAre("OpenNetworkLink(\"127.0.0.1\", 4370)", "PostConnectCall(2, 65535)",
                          "SetDeviceEnabled(2, false)", "ReadStatus(2, 6)", "LoadAttendanceLog(2)",
                          "UsesTextEnrolment(2)", "NextRecordText(2)", "NextRecordText(2)",
                          "NextRecordText(2)", "NextRecordText(2)", "ClearAttendanceLog(2)",
                          "PostDownloadCall(2)", "SetDeviceEnabled(2, true)", "CloseLink()"));
  // The tray's completion line ends at the count. The service's line has "..." after it, so the
  // two texts are not interchangeable.
  EXPECT_THAT(view_.log,
              ElementsAre(kNow + " 开始下载机器2的数据...", kNow + " 机器2的数据下载完成,共3",
                          kNow + " 开始处理计算考勤数据...", kNow + " 处理计算考勤数据结束..."));
  // One of the two waits also occurs in a cycle with nothing due; the second comes only with a
  // download. Timer and button go off before anything else and come back in the same order at the
  // end.
  EXPECT_THAT(view_.events, ElementsAre("timer off", "button off", "wait 200", "wait 200",
                                        "timer on", "button on"));
  // The enrolment is right-aligned to nine characters, so "10025" gets four leading spaces, while
  // the twelve digits of "123456789012" are written whole and not cut. Lines end in CR LF, and the
  // file name joins the device number to the time down to the minute.
  EXPECT_EQ(TextCopies(), (Files{{"2-201206050800.dat",
                                  "    10025\t2012-06-05 07:58:13\t2\r\n"
                                  "    10026\t2012-06-05 07:59:02\t2\r\n"
                                  "123456789012\t2012-06-05 07:59:30\t2\r\n"}}));
  // Sorting by CDA000 gives the rows in the order of the terminal's log. EmpCode is not in the
  // punch: it is found from the card number, 10025 giving E001.
  EXPECT_EQ(Rows("select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, "
                 "EmpCode from TIMCDA order by CDA000"),
            (Table{{"0", "2012-06-05 07:58:13", "2", "01", "2", "", "0", "10025", "E001"},
                   {"0", "2012-06-05 07:59:02", "2", "01", "2", "", "0", "10026", "E002"},
                   {"0", "2012-06-05 07:59:30", "2", "01", "2", "", "0", "123456789012", "E005"}}));
  EXPECT_EQ(SysLog(), (Table{{"Tovan", Summary(2, 3, 3, 0), "11040"}}));
  // Both columns take the cycle's clock time with its seconds, not the time of the last punch.
  EXPECT_EQ(Rows("select MAC005, MAC006 from TIMMAC where MAC001 = 2"),
            (Table{{"2012-06-05 08:00:07", "2012-06-05 08:00:07"}}));
  EXPECT_EQ(Scalar("select count(*) from KQDAY"), "3");  // recalculated
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.Connected());
  // The tray cycle gives up its database link when it ends; the service keeps its own open.
  EXPECT_FALSE(dm_.adoCon().Connected());
  // The device's download: its counts and the lines of its text copy.
  EXPECT_EQ(presenter->LastDownload().DeviceRecordCount, 3);
  EXPECT_EQ(presenter->LastDownload().CorrectCount, 3);
  EXPECT_EQ(presenter->LastDownload().ErrorCount, 0);
  EXPECT_EQ(presenter->LastDownload().OkFlag, "1");  // the store's answer to the last punch
  EXPECT_TRUE(presenter->LastDownload().done);
  EXPECT_EQ(presenter->LastDownload().memoGLog.Count(), 3u);
  EXPECT_TRUE(view_.timer);
  EXPECT_TRUE(view_.button);
}

// The members have defaults, so a table entry names only what matters to it. An omitted
// expectation is still checked: no text_copies means that no file may exist, and no stored means
// that the select must return no row. Designated initializers must follow the order of
// declaration, so a new member's position affects the entries below.
struct DownloadCase {
  const char* name = "";
  int mac001 = 0;
  std::vector<std::string> setup = {};  // statements run before the cycle
  SimulatedTerminalConfig terminal = {};
  std::vector<std::string> calls = {};
  std::vector<std::string> log = {};  // after the time text
  Files text_copies = {};
  std::string summary = {};
  std::string stored_select = {};
  Table stored = {};
  // Zero after a completed download, because the terminal is then cleared. After a failed one it
  // equals the number of punches the terminal started with, including those already stored.
  std::size_t punches_left = 0;
};

// A failed case is named in the output by its name, not by its bytes.
void PrintTo(const DownloadCase& c, std::ostream* out) {
  *out << c.name;
}

// CycleFixture already brings the test base class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second one.
class DownloadCaseTest : public CycleFixture, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadCaseTest, TrayCycle) {
  const DownloadCase& c = GetParam();
  // The setup runs before MakeDue because a statement may insert the very TIMMAC row that is to be
  // made due, as for MAC001 = 4.
  for (const auto& statement : c.setup) Execute(statement);
  MakeDue(c.mac001);
  HookedTerminal terminal(c.terminal);
  Presenter(terminal)->RunCycle();

  // The whole sequence is compared, so an extra call fails the case as much as a missing one. An
  // unknown connection type must therefore lead to no terminal call at all.
  EXPECT_EQ(terminal.Calls(), c.calls);
  EXPECT_EQ(view_.log, Logged(c.log));
  // This holds for the failed downloads too: they are reported through the log, not through the
  // view's errors.
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(TextCopies(), c.text_copies);
  // Exactly one SYSLOG row per cycle, written even when the terminal was never reached; its three
  // counts are then 0.
  EXPECT_EQ(SysLog(), (Table{{"Tovan", c.summary, "11040"}}));
  EXPECT_EQ(Rows(c.stored_select), c.stored);
  // The device row is stamped in every case of the table, failed links included.
  EXPECT_EQ(Rows("select MAC005 from TIMMAC where MAC001 = " + M(c.mac001)),
            (Table{{"2012-06-05 08:00:07"}}));
  EXPECT_EQ(terminal.Punches().size(), c.punches_left);
  // This holds after a failed download as well, so a terminal that refused its load or gave a bad
  // record is not left disabled.
  EXPECT_TRUE(terminal.Enabled());
  EXPECT_FALSE(terminal.Connected());
  EXPECT_FALSE(dm_.adoCon().Connected());
  EXPECT_TRUE(view_.timer && view_.button);
}

const char* kPunches = "select CDA002, CDA005, Cardno from TIMCDA order by CDA000";
const std::string kOpenNet2 = "OpenNetworkLink(\"127.0.0.1\", 4370)";

// The last argument of DownloadCalls is true in just those cases that end with an empty terminal.
// A blank enrolment and a punch refused by the database both count as one error but end
// differently. With a blank among three punches the summary is 3, 2, 1, the download fails and all
// three stay. With 99999 refused the summary is 2, 1, 1, the download completes, the terminal is
// cleared, and the refused punch remains as a line of the text copy. Blanks, tabs, carriage
// returns and NULs around an enrolment are stripped before it is judged empty.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadCaseTest,
    ::testing::Values(
        DownloadCase{
            .name = "NumberModeOverSerial",
            .mac001 = 1,
            .terminal = Terminal(1, {Punch("", 58, 13, 10025), Punch("", 58, 14, 10027)},
                                 [](SimulatedTerminalConfig& t) {
                                   // In this mode the enrolment is the integer given as Punch's
                                   // fourth argument, and the records are read through
                                   // NextRecordNumber. The text copy and the stored card number
                                   // look the same as for a text terminal.
                                   t.mode = EnrolmentMode::kNumber;
                                 }),
            .calls = DownloadCalls("OpenSerialLink(1, 1, 115200)", 1,
                                   Reads(1, "NextRecordNumber", 2), true),
            .log = Plus({" 开始下载机器1的数据...", " 机器1的数据下载完成,共2"}, kRecalculation),
            .text_copies = {{"1-201206050800.dat",
                             "    10025\t2012-06-05 07:58:13\t1\r\n"
                             "    10027\t2012-06-05 07:58:14\t1\r\n"}},
            .summary = Summary(1, 2, 2, 0),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "1", "10025"},
                       {"2012-06-05 07:58:14", "1", "10027"}},
            .punches_left = 0},
        DownloadCase{.name = "NoRecords",
                     .mac001 = 2,
                     .terminal = Terminal(2),
                     .calls = DownloadCalls(kOpenNet2, 2, {}, true),
                     .log = {" 开始下载机器2的数据...", " 机器2的数据下载完成,共0"},
                     .summary = Summary(2, 0, 0, 0),
                     .stored_select = kPunches,
                     .punches_left = 0},
        DownloadCase{
            .name = "BlankEnrolmentAmongThree",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch("10025", 58, 13), Punch(" \t\r", 58, 20),
                                     Punch(" 10026 ", 58, 30)}),
            .calls = DownloadCalls(kOpenNet2, 2, Reads(2, "NextRecordText", 3), false),
            .log = Plus({" 开始下载机器2的数据...", " 机器2的数据下载失败..."}, kRecalculation),
            .text_copies = {{"2-201206050800.dat",
                             "    10025\t2012-06-05 07:58:13\t2\r\n"
                             "    10026\t2012-06-05 07:58:30\t2\r\n"}},
            .summary = Summary(2, 3, 2, 1),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "2", "10025"},
                       {"2012-06-05 07:58:30", "2", "10026"}},
            .punches_left = 3},
        DownloadCase{
            .name = "NulPaddedEnrolment",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch(std::string("10025\0\0\0", 8), 58, 13),
                                     Punch(std::string("\0 \0", 3), 58, 20)}),
            .calls = DownloadCalls(kOpenNet2, 2, Reads(2, "NextRecordText", 2), false),
            .log = Plus({" 开始下载机器2的数据...", " 机器2的数据下载失败..."}, kRecalculation),
            .text_copies = {{"2-201206050800.dat", "    10025\t2012-06-05 07:58:13\t2\r\n"}},
            .summary = Summary(2, 2, 1, 1),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "2", "10025"}},
            .punches_left = 2},
        DownloadCase{.name = "UnknownConnectionType",
                     .mac001 = 2,
                     .setup = {"insert into MACLINK values ('4', 'GPRS')",
                               "update TIMMAC set MAC012 = '4' where MAC001 = 2"},
                     .terminal = Terminal(2, {Punch("10025", 58, 13)}),
                     .calls = {},
                     .log = {" 机器2的数据下载时连接失败..."},
                     .summary = Summary(2, 0, 0, 0),
                     .stored_select = kPunches,
                     .punches_left = 1},
        DownloadCase{
            .name = "TerminalUnreachable",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch("10025", 58, 13)},
                                 [](SimulatedTerminalConfig& t) { t.link_refused = true; }),
            .calls = {kOpenNet2},
            .log = {" 机器2的数据下载时连接失败..."},
            .summary = Summary(2, 0, 0, 0),
            .stored_select = kPunches,
            .punches_left = 1},
        DownloadCase{
            .name = "DeviceNumberWithLeadingZeros",
            .mac001 = 4,
            .setup = {"insert into TIMMAC (MAC001, MAC002, MAC003, MAC009, MAC010, MAC012, MAC013) "
                      "values (4, '007', 'gate 7', '1', 4370, '2', '10.0.0.7')"},
            .terminal = Terminal(7, {Punch("10027", 58, 13)}),
            .calls = DownloadCalls("OpenNetworkLink(\"10.0.0.7\", 4370)", 7,
                                   Reads(7, "NextRecordText", 1), true),
            .log = Plus({" 开始下载机器007的数据...", " 机器007的数据下载完成,共1"},
                        kRecalculation),
            .text_copies = {{"007-201206050800.dat", "    10027\t2012-06-05 07:58:13\t007\r\n"}},
            .summary = Summary(7, 1, 1, 0),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "007", "10027"}},
            .punches_left = 0},
        DownloadCase{
            .name = "DiningTerminalOverUsb",
            .mac001 = 3,
            .terminal = Terminal(3, {{"10026", 0, {2012, 6, 5, 11, 42, 7}},
                                     {"10027", 0, {2012, 6, 5, 11, 43, 0}}}),
            .calls = DownloadCalls("OpenUsbLink(3)", 3, Reads(3, "NextRecordText", 2), true),
            .log = Plus({" 开始下载机器3的数据...", " 机器3的数据下载完成,共2"}, kRecalculation),
            .text_copies = {{"3-201206050800.dat",
                             "    10026\t2012-06-05 11:42:07\t3\r\n"
                             "    10027\t2012-06-05 11:43:00\t3\r\n"}},
            .summary = Summary(3, 2, 2, 0),
            .stored_select =
                "select CDA002, CDA003, CDA004, CDA005, CDA006, CDA008, CDA009, CDA010, "
                "CDA011, CDA012 from DINCDA order by CDA000",
            .stored = {{"2012-06-05 11:42:07", "2", "02", "3", "", "10026", "3",
                        "2012-06-05 00:00:00", "0", "0"},
                       {"2012-06-05 11:43:00", "2", "02", "3", "", "10027", "3",
                        "2012-06-05 00:00:00", "0", "0"}},
            .punches_left = 0},
        DownloadCase{
            .name = "LoadRefused",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch("10025", 58, 13), Punch("10026", 58, 14)},
                                 [](SimulatedTerminalConfig& t) { t.load_refused = true; }),
            .calls = DownloadCalls(kOpenNet2, 2, {"LoadAttendanceLog(2)"}, false),
            .log = {" 开始下载机器2的数据...", " 机器2的数据下载失败..."},
            .summary = Summary(2, 2, 0, 0),
            .stored_select = kPunches,
            .punches_left = 2},
        DownloadCase{
            .name = "MoreRecordsThanReported",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch("10025", 58, 13), Punch("10026", 58, 14)},
                                 [](SimulatedTerminalConfig& t) { t.reported_count = 1; }),
            .calls = DownloadCalls(kOpenNet2, 2, Reads(2, "NextRecordText", 2), false),
            .log = Plus({" 开始下载机器2的数据...", " 机器2的数据下载失败..."}, kRecalculation),
            .text_copies = {{"2-201206050800.dat",
                             "    10025\t2012-06-05 07:58:13\t2\r\n"
                             "    10026\t2012-06-05 07:58:14\t2\r\n"}},
            .summary = Summary(2, 1, 2, 0),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "2", "10025"},
                       {"2012-06-05 07:58:14", "2", "10026"}},
            .punches_left = 2},
        DownloadCase{
            .name = "StoreRefusedByTheDatabase",
            .mac001 = 2,
            .terminal = Terminal(2, {Punch("10025", 58, 13), Punch("99999", 58, 14)}),
            .calls = DownloadCalls(kOpenNet2, 2, Reads(2, "NextRecordText", 2), true),
            .log = Plus({" 开始下载机器2的数据...", " 机器2的数据下载完成,共2"}, kRecalculation),
            .text_copies = {{"2-201206050800.dat",
                             "    10025\t2012-06-05 07:58:13\t2\r\n"
                             "    99999\t2012-06-05 07:58:14\t2\r\n"}},
            .summary = Summary(2, 2, 1, 1),
            .stored_select = kPunches,
            .stored = {{"2012-06-05 07:58:13", "2", "10025"}},
            .punches_left = 0}),
    test_support::CaseName());

TEST_F(CycleFixtureTest, TrayWithNothingDueOpensAndClosesTheLinkOnly) {
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13)}));
  // The link is closed beforehand so that the cycle has to open it itself; otherwise an already
  // open link would hide whether it does.
  dm_.adoCon().Close();
  Presenter(terminal)->RunCycle();
  EXPECT_THAT(terminal.Calls(), IsEmpty());
  EXPECT_THAT(view_.log, IsEmpty());
  // The single wait shows that the cycle got past opening the database link: with the server down
  // there is none.
  EXPECT_THAT(view_.events,
              ElementsAre("timer off", "button off", "wait 200", "timer on", "button on"));
  EXPECT_THAT(SysLog(), IsEmpty());
  EXPECT_FALSE(dm_.adoCon().Connected());
  EXPECT_THAT(TextCopies(), IsEmpty());
}

TEST_F(CycleFixtureTest, TrayWithTheServerDownEndsQuietly) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13)}));
  // The client side is closed before the server stops, so the cycle meets a refused connection and
  // not a link that broke while open.
  dm_.adoCon().Close();
  server_.Stop();
  Presenter(terminal)->RunCycle();
  EXPECT_THAT(terminal.Calls(), IsEmpty());
  EXPECT_THAT(view_.log, IsEmpty());
  // Even when the database cannot be opened, timer and button are switched on again; without that
  // the tray would not start another cycle by itself.
  EXPECT_THAT(view_.events, ElementsAre("timer off", "button off", "timer on", "button on"));
  EXPECT_FALSE(dm_.adoCon().Connected());
}

TEST_F(CycleFixtureTest, SecondDownloadInTheSameMinuteReplacesTheTextCopy) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13), Punch("10026", 58, 14)}));
  auto presenter = Presenter(terminal);
  presenter->RunCycle();
  // The first cycle has to have left its file, or the later comparison could not tell replacing
  // from writing for the first time.
  ASSERT_EQ(TextCopies().size(), 1u);
  // The first cycle cleared the terminal, so this is the only punch the second one finds. Device 2
  // is still due without another MakeDue.
  terminal.AddPunch(Punch("10027", 59, 59));
  // File names stop at the minute, so 8:00:07 and 8:00:50 both give 2-201206050800.dat.
  clock_.now.second = 50;  // the same minute
  presenter->RunCycle();   // the link is opened again
  // Only the second download's line is left: the file is overwritten, not appended to. The
  // database still holds all 2 + 1 = 3 punches.
  EXPECT_EQ(TextCopies(), (Files{{"2-201206050800.dat", "    10027\t2012-06-05 07:59:59\t2\r\n"}}));
  EXPECT_EQ(view_.log.at(5), "2012-6-5 8:00:50 机器2的数据下载完成,共1");
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "3");
  EXPECT_EQ(SysLog().size(), 2u);
}

TEST_F(CycleFixtureTest, ServiceWithNothingDueLeavesTimerAndLinkAlone) {
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13)}));
  Presenter(terminal, kServiceCycle)->RunCycle();
  // Unlike the tray, the service touches timer and button only when a device is due.
  EXPECT_THAT(view_.events, IsEmpty());
  EXPECT_THAT(view_.log, IsEmpty());
  EXPECT_THAT(terminal.Calls(), IsEmpty());
  // The link stays open between the service's cycles, but the query that looks for due devices
  // must be closed again even when it found none.
  EXPECT_TRUE(dm_.adoCon().Connected());
  EXPECT_FALSE(dm_.qryCom_AutoQry().Active());
}

TEST_F(CycleFixtureTest, ServiceDownloadsWithoutWaitsOrRecalculationAndKeepsItsLink) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13), Punch("10026", 58, 14)}));
  Presenter(terminal, kServiceCycle)->RunCycle();
  EXPECT_EQ(terminal.Calls(), DownloadCalls(kOpenNet2, 2, Reads(2, "NextRecordText", 2), true));
  EXPECT_THAT(view_.log,
              ElementsAre(kNow + " 开始下载机器2的数据...", kNow + " 机器2的数据下载完成,共2..."));
  // The same switching as in the tray's download, with neither of its two waits.
  EXPECT_THAT(view_.events, ElementsAre("timer off", "button off", "timer on", "button on"));
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "2");
  // The punches are stored but no day is calculated from them; the tray's download of three
  // punches leaves three rows here.
  EXPECT_EQ(Scalar("select count(*) from KQDAY"), "0");
  EXPECT_EQ(SysLog(), (Table{{"Tovan", Summary(2, 2, 2, 0), "11040"}}));
  EXPECT_TRUE(dm_.adoCon().Connected());
  EXPECT_EQ(TextCopies().size(), 1u);
}

TEST_F(CycleFixtureTest, ServiceReopensALinkThatDroppedBetweenCycles) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13)}));
  // The client's connection is deliberately not closed first, so the cycle starts with a link that
  // was open and no longer works. MakeDue comes before this because it needs the server running.
  server_.Stop();
  server_.Start();  // same port; the open link is gone
  Presenter(terminal, kServiceCycle)->RunCycle();
  EXPECT_THAT(view_.log,
              ElementsAre(kNow + " 开始下载机器2的数据...", kNow + " 机器2的数据下载完成,共1..."));
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "1");
}

// Only the leading log lines are compared, so the good case need not list the recalculation lines
// that follow it.
struct NetworkCycleCase {
  const char* name;
  sim::Misbehaviour misbehaviour;
  std::vector<std::string> lines;  // the first lines logged, after the time
  std::size_t punches_left;
  std::string summary;
  Files copies;
};

void PrintTo(const NetworkCycleCase& c, std::ostream* out) {
  *out << c.name;
}

class NetworkCycle : public CycleFixture, public ::testing::WithParamInterface<NetworkCycleCase> {};

// The TCP/IP terminal of device 2 served over the network protocol and reached through the
// binding: a good download clears it; a terminal that fails mid-read fails only its download,
// keeps its records, and the device row and SYSLOG are written as for a failed link. One that
// cannot tell its record count is not reached, never taken for an empty one.
TEST_P(NetworkCycle, DownloadsATerminalOverTheNetworkProtocol) {
  SimulatedTerminalConfig served;
  served.punches = {Punch("10025", 58, 13), Punch("123456789012", 59, 30)};
  sim::ServeOptions options;
  options.misbehaviour = GetParam().misbehaviour;
  // Port 0 lets the system choose a free port. The number is known only once the server runs, so
  // Start has to come before Port() is written to the device row.
  sim::NetworkTerminalServer server("127.0.0.1", 0, served, options);
  server.Start();
  // The cycle takes address and port from TIMMAC, so pointing the row of device 2 at this server
  // is all that connects the two.
  Execute("update TIMMAC set MAC013 = '127.0.0.1', MAC010 = " + std::to_string(server.Port()) +
          " where MAC001 = 2");
  MakeDue(2);
  network::NetworkSettings settings;
  // The stalling terminal never answers the request it stalls at; the short timeout bounds how
  // long that case waits.
  settings.reply_timeout = std::chrono::milliseconds(500);
  network::NetworkTerminal terminal(settings);

  Presenter(terminal)->RunCycle();

  const std::size_t lines = GetParam().lines.size();
  // An assertion and not an expectation, because begin() + lines below would run past the end of a
  // shorter log.
  ASSERT_GE(view_.log.size(), lines);
  EXPECT_EQ(std::vector<std::string>(view_.log.begin(), view_.log.begin() + lines),
            Logged(GetParam().lines));
  // Asked of the server itself, so it shows what the device still holds after the download.
  EXPECT_EQ(server.Punches().size(), GetParam().punches_left);
  EXPECT_EQ(SysLog(), (Table{{"Tovan", GetParam().summary, "11040"}}));
  EXPECT_EQ(TextCopies(), GetParam().copies);
  EXPECT_EQ(Rows("select MAC005 from TIMMAC where MAC001 = 2"), (Table{{"2012-06-05 08:00:07"}}));
  EXPECT_TRUE(view_.timer);
}

// A terminal that fails while being read has already told its record count, so the summary says 2
// records with none correct and none in error, and no text copy is made. One that stalls at its
// free sizes never gave a count: the cycle logs a failed connection and the summary says 0
// records.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkCycle,
    ::testing::Values(NetworkCycleCase{"Good",
                                       sim::Misbehaviour::kNone,
                                       {" 开始下载机器2的数据...", " 机器2的数据下载完成,共2"},
                                       0,
                                       Summary(2, 2, 2, 0),
                                       Files{{"2-201206050800.dat",
                                              "    10025\t2012-06-05 07:58:13\t2\r\n"
                                              "123456789012\t2012-06-05 07:59:30\t2\r\n"}}},
                      NetworkCycleCase{"DropMidRead",
                                       sim::Misbehaviour::kDropMidRead,
                                       {" 开始下载机器2的数据...", " 机器2的数据下载失败..."},
                                       2,
                                       Summary(2, 2, 0, 0),
                                       Files{}},
                      NetworkCycleCase{"BadChecksum",
                                       sim::Misbehaviour::kBadChecksum,
                                       {" 开始下载机器2的数据...", " 机器2的数据下载失败..."},
                                       2,
                                       Summary(2, 2, 0, 0),
                                       Files{}},
                      NetworkCycleCase{"StallAtFreeSizes",
                                       sim::Misbehaviour::kStallAtFreeSizes,
                                       {" 机器2的数据下载时连接失败..."},
                                       2,
                                       Summary(2, 0, 0, 0),
                                       Files{}}),
    test_support::CaseName());

}  // namespace
}  // namespace attendance::testing
