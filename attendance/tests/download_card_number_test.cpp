// Card numbers as terminals hold them, in their code page and with what else they hold: each
// record is stored and copied as one line, the store given the text the copy shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attendance/terminal/network/network_terminal.h"
#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/network_server.h"

namespace attendance::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;
using Files = std::vector<std::pair<std::string, std::string>>;

const std::string kNow = "2012-6-5 8:00:07";

using CycleFixtureTest = CycleFixture;

// A served terminal holding "张3" as GBK bytes, a byte GBK does not know, and line ends and a TAB
// inside numbers, beside a plain one: every record is stored under the number the copy shows, the
// copy has one line per record, and the terminal is cleared.
TEST_F(CycleFixtureTest, OddCardNumbersOfAServedTerminalAreStoredAndCopiedOneLineEach) {
  SimulatedTerminalConfig served;
  // Served as the terminal's bytes: UTF-8 characters in GBK, the lone byte as it is.
  served.punches = {Punch("张3", 58, 1), Punch("\xFF\x31", 58, 2), Punch("1\r\n2", 58, 3),
                    Punch("7\t8", 58, 4), Punch("10025", 58, 5)};
  sim::NetworkTerminalServer server("127.0.0.1", 0, served, {});
  server.Start();
  ServeDevice2At(server.Port());
  Execute(
      "insert into EMPLOYEE values ('E901', '张三', '张3'), ('E902', 'x', '\\xFF1'), "
      "('E903', 'y', '1\\x0D\\x0A2'), ('E904', 'z', '7\\x098')");
  MakeDue(2);
  network::NetworkTerminal terminal;

  Presenter(terminal, kServiceCycle)->RunCycle();

  EXPECT_THAT(view_.log, ::testing::ElementsAre(kNow + " 开始下载机器2的数据...",
                                                kNow + " 机器2的数据下载完成,共5..."));
  EXPECT_EQ(Rows("select Cardno, EmpCode from TIMCDA order by CDA000"),
            (Table{{"张3", "E901"},
                   {"\\xFF1", "E902"},
                   {"1\\x0D\\x0A2", "E903"},
                   {"7\\x098", "E904"},
                   {"10025", "E001"}}));
  // In GBK on the disk, as the copy is written.
  EXPECT_EQ(TextCopies(), (Files{{"2-201206050800.dat",
                                  "      \xD5\xC5\x33\t2012-06-05 07:58:01\t2\r\n"
                                  "    \\xFF1\t2012-06-05 07:58:02\t2\r\n"
                                  "1\\x0D\\x0A2\t2012-06-05 07:58:03\t2\r\n"
                                  "   7\\x098\t2012-06-05 07:58:04\t2\r\n"
                                  "    10025\t2012-06-05 07:58:05\t2\r\n"}}));
  EXPECT_TRUE(server.Punches().empty());
  EXPECT_EQ(Rows("select LOG004 from SYSLOG"),
            (Table{{"下载时间：" + kNow + ",设备2设备记录数据,共5条,正确5条,错误0条"}}));
}

}  // namespace
}  // namespace attendance::testing
