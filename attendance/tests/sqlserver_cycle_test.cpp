// The download cycle against a dataserver over the driver that answers as SQL Server does: an
// error after a procedure's first result ends the cycle with the punches kept on the terminal, and
// a cycle that stores them reads every result, the recalculation's to its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "attendance/tests/cycle_fixture.h"
#include "dataserver/tests/scripted_sqlserver.h"

namespace attendance::testing {
namespace {

using dataserver::ParamDirection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Everything the cycle asks besides saveTIMCDA: the probe, device 2 due (a network terminal), its
// MAC004, its row, the log and the recalculation with its counts, messages and rows.
const std::string kCycleScript = R"(
when Select 1
select one:int
row 1
when select top 1 MAC001
select MAC001:int MAC002:text MAC004:text MAC008:text MAC009:text MAC010:int MAC011:int MAC012_Name:text MAC013:text MAC015:text
row 2|2|01|1|1|4370|0|TCP/IP|127.0.0.1|NULL
when Select top 1 MAC004
select MAC004:text
row 01
when {call saveTIMMAC(
rows 1
output 20 NULL
when Insert into SYSLOG
rows 1
when Exec AutoCalEmpKQ
rows 12
info 0 recalculating
rows 3
select done:int
row 1
rows 2
)";

class SqlServerResultStream : public ::testing::Test {
 protected:
  // Serves the cycle's script with this saveTIMCDA and starts the data module on it.
  void Serve(const std::string& save_timcda, ParamDirection outputs) {
    sqlserver_.emplace(save_timcda + kCycleScript + dataserver::testing::ProgramCatalog(outputs));
    server_ = sqlserver_->Serve();
    std::ofstream(folder_.Path("dbcon.dll"), std::ios::binary) << WriteDbConRecord(
        {"127.0.0.1", server_->port(), "", 0}, platform::Utf8ToAnsi(DbConKeyText));
    ASSERT_TRUE(dm_.DataModuleCreate())
        << sqlserver_->folder().Read(sqlserver_->folder().Path("server.log"));
  }

  // The tray program's cycle: the one that recalculates.
  void RunCycle(AttendanceTerminal& terminal) {
    DownloadPresenter(dm_, store_, terminal, view_, clock_, host_.ProgramFolder(), kTrayCycle)
        .RunCycle();
  }

  test_support::ScratchFolder folder_{"sqlserver-cycle"};
  std::optional<dataserver::testing::ScriptedSqlServer> sqlserver_;
  std::unique_ptr<dataserver::testing::ServerProcess> server_;
  RecordingHost host_{folder_.root()};
  TdllDM dm_{host_};
  SysUserValues user_ = StartUserValues();
  RecordStore store_{dm_, user_};
  RecordingView view_;
  FixedClock clock_;
};

const std::vector<SimulatedPunch> kTwoPunches = {Punch("10025", 58, 13), Punch("10026", 58, 14)};

// The procedure selects, then fails in a later statement: SQL Server reports the error only when
// that result is reached. The cycle must see it and leave both punches on the terminal.
TEST_F(SqlServerResultStream, ErrorAfterTheFirstResultKeepsThePunchesOnTheTerminal) {
  Serve(R"(when {call saveTIMCDA(
select checked:int
row 1
error 547 23000 The INSERT statement conflicted with the FOREIGN KEY constraint "FK_TIMCDA_EMP".
output 10 1
output 11 NULL
)",
        ParamDirection::kInOut);
  SimulatedTerminal terminal(Terminal(2, kTwoPunches));

  RunCycle(terminal);

  EXPECT_EQ(terminal.Punches().size(), 2u) << "the terminal was cleared of unstored punches";
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_THAT(view_.errors[0], HasSubstr("conflicted with the FOREIGN KEY constraint"));
  EXPECT_THAT(sqlserver_->Events("{call saveTIMCDA("), ElementsAre("exec", "error", "end"));
  EXPECT_TRUE(sqlserver_->Events("Exec AutoCalEmpKQ").empty()) << "nothing to recalculate";
}

// Messages between the procedure's results, its outputs after the last one, and the catalog
// reporting @okdata as output only: both punches stored, the terminal cleared, and the
// recalculation read to its end rather than cancelled after its first row count.
TEST_F(SqlServerResultStream, CycleStoresThePunchesAndReadsTheRecalculationToItsEnd) {
  Serve(R"(when {call saveTIMCDA(
info 0 card found
rows 1
info 0 punch kept
rows 1
output 10 1
output 11 NULL
)",
        ParamDirection::kOut);
  SimulatedTerminal terminal(Terminal(2, kTwoPunches));

  RunCycle(terminal);

  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  EXPECT_TRUE(terminal.Punches().empty());
  EXPECT_THAT(view_.log, ::testing::Contains(HasSubstr("机器2的数据下载完成,共2")));
  EXPECT_THAT(sqlserver_->Events("{call saveTIMCDA("), ElementsAre("exec", "end", "exec", "end"));
  EXPECT_THAT(sqlserver_->Events("Exec AutoCalEmpKQ"), ElementsAre("exec", "end"));
}

}  // namespace
}  // namespace attendance::testing
