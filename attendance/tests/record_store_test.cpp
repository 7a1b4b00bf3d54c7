// The record store and every statement of the download through the data module's components,
// against a demo HRM database served by the real dataserver program; the rows they leave.
#include "attendance/record_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "attendance/dbcon_record.h"
#include "attendance/download_sql.h"
#include "attendance/tests/demo_server.h"
#include "attendance/tests/recording_host.h"
#include "platform/codepage.h"

namespace attendance {
namespace {

using dataserver::DateTime;
using testing::DemoServer;
using testing::RecordingHost;

// Runs the record store and the download's SQL constants on a live demo server and compares the
// rows they leave with literal text. SetUp writes dbcon.dll with the server's port and only then
// creates the data module, so a test body starts with an open link. Writes go through the module's
// shared query and procedure components, while Rows reads back over a connection of its own.
// Refusals by a procedure come back as text in the result; a lost link or a malformed log code is
// thrown.
class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bytes =
        WriteDbConRecord({"127.0.0.1", server_.port(), "", 0}, platform::Utf8ToAnsi(DbConKeyText));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before DataModuleCreate runs. A named stream would still hold the bytes in its buffer.
    std::ofstream(server_.dir() / "dbcon.dll", std::ios::binary) << bytes;
    dm_.DataModuleCreate();
    ASSERT_TRUE(dm_.adoCon().Connected());
  }

  // All rows of a statement, each value as text, for comparing whole rows.
  std::vector<std::vector<std::string>> Rows(const std::string& select) {
    // A new client for each call leaves the SQL, open rows and link state of dm_'s components
    // untouched, so checking rows cannot disturb what is being tested.
    dataserver::Client client;
    dataserver::ConnectOptions options;
    options.port = server_.port();
    client.Connect(options);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : client.Query(select).rows) {
      rows.emplace_back();
      for (const auto& value : row) rows.back().push_back(dataserver::ValueToText(value));
    }
    return rows;
  }

  void Execute(const std::string& statement) {
    dm_.qryCom().SetSQL(statement);
    dm_.qryCom().ExecSQL();
  }

  // Declaration order matters: host_ takes the server's folder, dm_ takes host_, and store_ takes
  // dm_ and user_. Destruction runs in reverse, so the server outlives the link to it.
  DemoServer server_;
  RecordingHost host_{server_.dir()};
  TdllDM dm_{host_};
  SysUserValues user_ = StartUserValues();
  RecordStore store_{dm_, user_};
};

TEST_F(RecordStoreTest, StartUserValues) {
  EXPECT_EQ(user_.SysCompanyCode, "01");
  EXPECT_EQ(user_.SysCompanyName, "Veltro公司");
  EXPECT_EQ(user_.SysUserCode, "100001");
  EXPECT_EQ(user_.SysLoginName, "admin");
  EXPECT_EQ(user_.SysUserName, "Tovan");
  EXPECT_EQ(user_.SysCurCompanyCode, "01");
  EXPECT_EQ(user_.SysCurCompanyName, "Veltro公司");
}

TEST_F(RecordStoreTest, DueDeviceSelect) {
  DbQuery& query = dm_.qryCom_AutoQry();
  // Clearing the times of all terminals gives the empty case first, and later leaves terminal 2 as
  // the only one that can be due.
  Execute("update TIMMAC set MAC007 = ''");
  query.Close();
  query.SetSQL(std::string(sql::kDueDevice));
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  query.Close();

  // Terminal 2 due now (this minute and the next, against a minute's turn meanwhile).
  Execute(
      "update TIMMAC set MAC007 = '07:00,' || CONVERT(char(5),getdate(),108) || ',' || "
      "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 2");
  // Run at 09:15:59, the update stores 07:00,09:15,09:16, so a select that reaches the server at
  // 09:16:00 still finds the terminal.
  query.SetSQL(std::string(sql::kDueDevice));
  query.Open();
  ASSERT_FALSE(query.IsEmpty());
  EXPECT_EQ(query.FieldAsInteger("MAC001"), 2);
  EXPECT_EQ(query.FieldAsString("MAC002"), "2");
  EXPECT_EQ(query.FieldAsInteger("MAC002"), 2);
  EXPECT_EQ(query.FieldAsString("MAC012_Name"), "TCP/IP");
  EXPECT_EQ(query.FieldAsString("MAC013"), "127.0.0.1");
  EXPECT_EQ(query.FieldAsInteger("MAC010"), 4370);
  EXPECT_EQ(query.FieldAsString("MAC009"), "1");
  query.Close();

  // Once its download is recorded, the view leaves it out for the rest of the minute.
  Execute("update TIMMAC set MAC005 = GETDATE() where MAC001 = 2");
  query.SetSQL(std::string(sql::kDueDevice));
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
}

TEST_F(RecordStoreTest, GetDeviceMac004BindsTheDeviceNumber) {
  const struct {
    const char* device_number;
    const char* mac004;
  } cases[] = {
      {"3", "02"},
      {"1", "01"},
      {"9", "01"},             // no row
      {"03", "01"},            // compared as text, as the quoted literal was
      {"3' or '1'='1", "01"},  // a quote stays part of the value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_number);
    // Device 3 is the telling case, because 01 is both device 1's own value and the fallback for
    // no row. Compared as a number, "03" would match device 3 and give 02.
    EXPECT_EQ(store_.GetDeviceMac004(c.device_number), c.mac004);
    // The shared query must be closed after each lookup, including those that found no row.
    EXPECT_FALSE(dm_.qryCom().Active());
  }
}

TEST_F(RecordStoreTest, SaveAttendancePunch) {
  AttendancePunch punch;
  punch.CDA002 = DateTime{2012, 6, 5, 7, 58, 13, 0};
  punch.CDA005 = "2";
  punch.Cardno = "10025";
  auto outputs = store_.SaveAttendancePunch(punch);
  EXPECT_EQ(outputs.okdata, "1");
  EXPECT_EQ(outputs.errorcode, "");
  EXPECT_EQ(Rows("select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, "
                 "EmpCode from TIMCDA"),
            (std::vector<std::vector<std::string>>{
                {"0", "2012-06-05 07:58:13", "2", "01", "2", "", "0", "10025", "E001"}}));

  // The same punch again is refused through okdata and errorcode, without an exception.
  outputs = store_.SaveAttendancePunch(punch);
  EXPECT_EQ(outputs.okdata, "0");
  EXPECT_EQ(outputs.errorcode, "duplicate punch");
  punch.Cardno = "424242";
  outputs = store_.SaveAttendancePunch(punch);
  EXPECT_EQ(outputs.okdata, "0");
  EXPECT_EQ(outputs.errorcode, "unknown card 424242");
  // Still one row: neither the duplicate nor the unknown card left anything behind.
  EXPECT_EQ(Rows("select count(*) from TIMCDA")[0][0], "1");
}

TEST_F(RecordStoreTest, SaveDiningPunch) {
  DiningPunch punch;
  punch.CDA002 = DateTime{2012, 6, 5, 11, 42, 7, 0};
  // Device 3 yields 02, which differs from the fallback 01, so the stored CDA004 proves that the
  // lookup's result was used.
  punch.CDA004 = store_.GetDeviceMac004("3");
  punch.CDA005 = "3";
  punch.CDA008 = "10026";
  punch.CDA010 = DateTime{2012, 6, 5, 0, 0, 0, 0};
  // Here an empty string means stored and any other text is the reason for refusal; there is no
  // separate okdata.
  EXPECT_EQ(store_.SaveDiningPunch(punch), "");
  EXPECT_EQ(Rows("select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, CDA008, CDA009, "
                 "CDA010, CDA011, CDA012, EmpCode from DINCDA"),
            (std::vector<std::vector<std::string>>{{"0", "2012-06-05 11:42:07", "2", "02", "3", "",
                                                    "0", "10026", "3", "2012-06-05 00:00:00", "0",
                                                    "0", "E002"}}));
  EXPECT_EQ(store_.SaveDiningPunch(punch), "duplicate punch");
}

TEST_F(RecordStoreTest, SaveDeviceRow) {
  DeviceRow row;
  row.MAC001 = 3;
  row.MAC005 = DateTime{2012, 6, 5, 8, 0, 7, 0};
  row.MAC006 = DateTime{2012, 6, 5, 8, 0, 7, 0};
  row.MAC009 = "3";
  EXPECT_EQ(store_.SaveDeviceRow(row), "");
  EXPECT_EQ(
      Rows("select MAC005, MAC006 from TIMMAC where MAC001 = 3"),
      (std::vector<std::vector<std::string>>{{"2012-06-05 08:00:07", "2012-06-05 08:00:07"}}));
  row.MAC001 = 99;
  EXPECT_EQ(store_.SaveDeviceRow(row), "unknown device 99");
}

TEST_F(RecordStoreTest, WriteSysLog) {
  const std::string text = "下载时间：2012-6-5 8:00:07,设备5设备记录数据,共120条,正确118条,错误2条";
  store_.WriteSysLog(text, "11040");
  const auto rows = Rows("select LOG002, LOG004, LOG005, LOG006, LOG007, LOG003 from SYSLOG");
  ASSERT_EQ(rows.size(), 1u);
  // LOG002 takes SysUserName from user_, not SysLoginName, which is "admin".
  EXPECT_EQ(rows[0][0], "Tovan");
  EXPECT_EQ(rows[0][1], text);
  EXPECT_EQ(rows[0][2], "11040");
  EXPECT_EQ(rows[0][3], "");
  EXPECT_EQ(rows[0][4], "");
  EXPECT_TRUE(DateTime::Parse(rows[0][5])) << "LOG003 defaults to the time of the insert";

  // The whole text must be one integer in range. std::stoi alone would let " 11040" through and
  // read "11040x" as 11040; 99999999999 is beyond the 32-bit limit of 2147483647.
  for (const char* code : {"", "11040x", " 11040", "0x10", "99999999999"}) {
    SCOPED_TRACE(code);
    EXPECT_THROW(store_.WriteSysLog(text, code), std::invalid_argument);
  }
  store_.WriteSysLog("negative", "-1");
  // Two rows in all, so the five rejected codes wrote nothing before throwing.
  EXPECT_EQ(Rows("select LOG005 from SYSLOG order by LOG001"),
            (std::vector<std::vector<std::string>>{{"11040"}, {"-1"}}));
}

TEST_F(RecordStoreTest, Recalculation) {
  AttendancePunch punch;
  punch.CDA005 = "1";
  punch.Cardno = "10027";
  // Two punches on one day, 08:02 and 08:59, must fold into a single KQDAY row with the earlier as
  // FirstIn, the later as LastOut and a count of 2.
  for (int minute : {2, 59}) {
    punch.CDA002 = DateTime{2012, 6, 5, 8, minute, 0, 0};
    ASSERT_EQ(store_.SaveAttendancePunch(punch).okdata, "1");
  }
  dm_.qryCom_AutoQry().SetSQL(std::string(sql::kRecalculate));
  dm_.qryCom_AutoQry().ExecSQL();
  EXPECT_EQ(Rows("select EmpCode, WorkDate, FirstIn, LastOut, PunchCount from KQDAY"),
            (std::vector<std::vector<std::string>>{
                {"E003", "2012-06-05", "2012-06-05 08:02:00", "2012-06-05 08:59:00", "2"}}));
}

// The parameter list is fetched once per link: the next punch costs one request, not two.
TEST_F(RecordStoreTest, ParameterListKeptBetweenCalls) {
  AttendancePunch punch;
  punch.CDA002 = DateTime{2012, 6, 5, 7, 0, 0, 0};
  punch.CDA005 = "2";
  punch.Cardno = "10025";
  ASSERT_EQ(store_.SaveAttendancePunch(punch).okdata, "1");
  server_.Stop();  // from now on every request fails
  // Naming the procedure needs its parameter list, so success with the server stopped shows that
  // the kept copy was used. The save after it has to reach the server, so it throws and the link
  // counts as closed.
  EXPECT_NO_THROW(dm_.adoSProc().SetProcedureName("saveTIMCDA"));
  EXPECT_THROW(store_.SaveAttendancePunch(punch), RemoteDataError);
  EXPECT_FALSE(dm_.adoCon().Connected());

  // A new link fetches the list again.
  server_.Start();
  // Moving to 07:01 keeps this punch from being refused as a duplicate of the 07:00 one, so okdata
  // depends only on the reopened link.
  punch.CDA002.minute = 1;
  EXPECT_EQ(store_.SaveAttendancePunch(punch).okdata, "1");
}

}  // namespace
}  // namespace attendance
