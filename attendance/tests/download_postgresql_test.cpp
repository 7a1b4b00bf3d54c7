// The download cycle against the demo HRM database in PostgreSQL, served by the dataserver through
// ODBC: a network terminal's download as the Linux service runs it, and the database going away
// in the middle of one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attendance/terminal/network/network_terminal.h"
#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/network_server.h"

namespace attendance::testing {
namespace {

using ::testing::ElementsAre;
using Table = std::vector<std::vector<std::string>>;

const std::string kNow = "2012-6-5 8:00:07";

class PostgresqlCycle : public CycleFixture {
 protected:
  PostgresqlCycle() : CycleFixture(DemoStore::kPostgresql) {}
};

TEST_F(PostgresqlCycle, ServiceDownloadsANetworkTerminalIntoPostgresql) {
  SimulatedTerminalConfig served;
  served.punches = {Punch("10025", 58, 13), Punch("123456789012", 59, 30)};
  sim::NetworkTerminalServer server("127.0.0.1", 0, served, {});
  server.Start();
  Execute("update TIMMAC set MAC013 = '127.0.0.1', MAC010 = " + std::to_string(server.Port()) +
          " where MAC001 = 2");
  MakeDue(2);
  network::NetworkSettings settings;
  settings.reply_timeout = std::chrono::milliseconds(500);
  network::NetworkTerminal terminal(settings);

  Presenter(terminal, kServiceCycle)->RunCycle();

  EXPECT_THAT(view_.log,
              ElementsAre(kNow + " 开始下载机器2的数据...", kNow + " 机器2的数据下载完成,共2..."));
  EXPECT_TRUE(server.Punches().empty()) << "a stored download clears the terminal";
  EXPECT_EQ(Rows("select Cardno, CDA002, CDA005, EmpCode from TIMCDA order by CDA002"),
            (Table{{"10025", "2012-06-05 07:58:13", "2", "E001"},
                   {"123456789012", "2012-06-05 07:59:30", "2", "E005"}}));
  EXPECT_EQ(SysLog(),
            (Table{{"Tovan", "下载时间：" + kNow + ",设备2设备记录数据,共2条,正确2条,错误0条",
                    "11040"}}));
  EXPECT_EQ(TextCopies().size(), 1u);
  EXPECT_EQ(Rows("select MAC005 from TIMMAC where MAC001 = 2"), (Table{{"2012-06-05 08:00:07"}}));
}

// The database stops while the terminal is read: nothing is cleared; once it is back, the next
// cycle of the same service stores every punch and clears the terminal.
TEST_F(PostgresqlCycle, DatabaseStoppedMidDownloadKeepsTheTerminalAndTheServiceRecovers) {
  MakeDue(2);
  HookedTerminal terminal(Terminal(2, {Punch("10025", 58, 13), Punch("10026", 58, 14)}));
  terminal.read_hook_at = 2;
  terminal.before_read = [&] { server_.StopDatabase(); };
  auto presenter = Presenter(terminal, kServiceCycle);
  presenter->RunCycle();
  EXPECT_EQ(terminal.Punches().size(), 2u) << "the terminal was cleared without its punches stored";

  server_.StartDatabase();
  terminal.read_hook_at = 0;
  presenter->RunCycle();
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_EQ(Scalar("select count(*) from TIMCDA"), "2");
  EXPECT_THAT(view_.log.back(), ::testing::HasSubstr("机器2的数据下载完成,共2"));
}

}  // namespace
}  // namespace attendance::testing
