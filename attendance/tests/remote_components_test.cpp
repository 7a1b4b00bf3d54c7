// The connection, query and stored-procedure components against the real dataserver program:
// login, server errors, absent servers, dropped and reopened links, the idle close.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "attendance/db_connection.h"
#include "attendance/db_procedure.h"
#include "attendance/db_query.h"
#include "attendance/tests/demo_server.h"

namespace attendance {
namespace {

using testing::DemoServer;
using testing::FreePort;

// The code of the RemoteDataError the action raises; -1 when it raises none.
int32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RemoteDataError& e) {
    return e.code();
  }
  return -1;
}

void Aim(DbConnection& con, uint16_t port, const std::string& password = "") {
  con.ConnectionName = "qxhrm";
  con.RemoteIP = "127.0.0.1";
  con.RemotePort = port;
  con.LoginPassword = password;
}

TEST(RemoteComponents, LoginWithRightWrongAndNoPassword) {
  DemoServer server("pw口令");
  const struct {
    const char* password;
    int32_t code;
  } cases[] = {{"pw口令", 0},
               {"pw", dataserver::kErrorPasswordRejected},
               {"", dataserver::kErrorPasswordRejected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    DbConnection con;
    Aim(con, server.port(), c.password);
    EXPECT_EQ(con.Open(), c.code == 0);
    EXPECT_EQ(con.Connected(), c.code == 0);
    EXPECT_EQ(con.ErrorCode(), c.code);
    DbQuery query(con);
    query.SetSQL("Select 1 ");
    // A command on the closed link tries to open it again, with the same outcome.
    EXPECT_EQ(ErrorOf([&] { query.Open(); }), c.code == 0 ? -1 : c.code);
    EXPECT_EQ(con.ErrorCode(), c.code);
  }
}

TEST(RemoteComponents, AbsentServerFailsTheOpenQuietlyAndCommandsLoudly) {
  DbConnection con;
  Aim(con, FreePort());
  EXPECT_FALSE(con.Open());
  EXPECT_FALSE(con.Connected());
  EXPECT_EQ(con.ErrorCode(), dataserver::kErrorConnectFailed);
  DbQuery query(con);
  query.SetSQL("Select 1 ");
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), dataserver::kErrorConnectFailed);
  con.RemotePort = 0;
  EXPECT_FALSE(con.Open());
  EXPECT_EQ(con.ErrorCode(), dataserver::kErrorConnectFailed);
}

TEST(RemoteComponents, ServerErrorsCarryTheirCodeAndKeepTheLink) {
  DemoServer server;
  DbConnection con;
  Aim(con, server.port());
  ASSERT_TRUE(con.Open());
  DbQuery query(con);
  const struct {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"select * from nowhere", dataserver::kErrorSql},
      {"select top 5 percent MAC001 from TIMMAC", dataserver::kErrorUnsupportedSql},
      {"exec nowhere", dataserver::kErrorNoSuchProcedure},
      {"select :missing", dataserver::kErrorParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    query.SetSQL(c.sql);
    EXPECT_EQ(ErrorOf([&] { query.Open(); }), c.code);
    EXPECT_EQ(con.ErrorCode(), c.code);
    EXPECT_TRUE(con.Connected());
    EXPECT_FALSE(query.Active());
  }
  query.SetSQL("Select 1 ");
  query.Open();
  EXPECT_EQ(con.ErrorCode(), 0);
}

TEST(RemoteComponents, FieldsOfTheFirstRowByName) {
  DemoServer server;
  DbConnection con;
  Aim(con, server.port());
  DbQuery query(con);
  EXPECT_EQ(ErrorOf([&] { query.FieldAsString("MAC002"); }), 0) << "not open";
  query.SetSQL("select MAC002, MAC010, MAC013, MAC005, MAC003 from TIMMAC where MAC001 >= :first");
  query.SetParam(":FIRST", int64_t{2});
  query.Open();  // opens the link too
  EXPECT_FALSE(query.IsEmpty());
  EXPECT_EQ(query.FieldAsString("mac002"), "2");
  EXPECT_EQ(query.FieldAsInteger("MAC002"), 2);
  EXPECT_EQ(query.FieldAsInteger("MAC010"), 4370);
  EXPECT_EQ(query.FieldAsString("MAC010"), "4370");
  EXPECT_EQ(query.FieldAsString("MAC005"), "") << "NULL";
  EXPECT_EQ(query.FieldAsInteger("MAC005"), 0) << "NULL";
  EXPECT_EQ(ErrorOf([&] { query.FieldAsInteger("MAC013"); }), 0) << "127.0.0.1";
  EXPECT_EQ(ErrorOf([&] { query.FieldAsString("MAC099"); }), 0);

  query.SetParam("first", int64_t{99});
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  EXPECT_EQ(query.FieldAsString("MAC002"), "");
  query.Close();
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(query.IsEmpty());
}

TEST(RemoteComponents, StoredProcedureParametersByName) {
  DemoServer server;
  DbConnection con;
  Aim(con, server.port());
  DbProcedure proc(con);
  EXPECT_EQ(ErrorOf([&] { proc.ExecProc(); }), 0) << "no procedure";
  EXPECT_EQ(ErrorOf([&] { proc.SetProcedureName("nowhere"); }), dataserver::kErrorNoSuchProcedure);
  proc.SetProcedureName("saveTIMMAC");
  EXPECT_EQ(ErrorOf([&] { proc.SetParam("@MAC099", std::string()); }), 0);
  // Parameters left unset travel as NULL; the procedure's errorcode says what it made of them.
  proc.SetParam("@saveclass", int64_t{4});
  proc.SetParam("@mac001", int64_t{77});
  proc.ExecProc();
  EXPECT_EQ(proc.ParamAsString("@errorcode"), "unknown device 77");
  EXPECT_EQ(proc.Param("@MAC001"), dataserver::Value{int64_t{77}});
}

TEST(RemoteComponents, ACommandOnAClosedLinkReopensIt) {
  DemoServer server;
  DbConnection con;
  Aim(con, server.port());
  ASSERT_TRUE(con.Open());
  con.Close();
  EXPECT_FALSE(con.Connected());
  DbQuery query(con);
  query.SetSQL("Select 1 ");
  query.Open();
  EXPECT_TRUE(con.Connected());
}

// The server goes away under an open link and comes back on the same port.
TEST(RemoteComponents, DroppedLinkIsReopenedByTheNextCommand) {
  DemoServer server;
  DbConnection con;
  Aim(con, server.port());
  ASSERT_TRUE(con.Open());
  DbQuery query(con);

  // A reading command is repeated on a fresh link.
  server.Stop();
  server.Start();
  query.SetSQL("select MAC002 from TIMMAC where MAC001 = 3");
  query.Open();
  EXPECT_EQ(query.FieldAsString("MAC002"), "3");
  EXPECT_TRUE(con.Connected());

  // A writing one is not, since it may have run: it fails, and the next one reopens the link.
  server.Stop();
  server.Start();
  query.SetSQL("update TIMMAC set MAC015 = 'x' where MAC001 = 3");
  EXPECT_EQ(ErrorOf([&] { query.ExecSQL(); }), dataserver::kErrorLinkLost);
  EXPECT_FALSE(con.Connected());
  EXPECT_EQ(query.ExecSQL(), 1);
  EXPECT_TRUE(con.Connected());
}

// Waits, within a generous bound, for the link to close by itself.
bool ClosesWithin(DbConnection& con, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (con.Connected()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(RemoteComponents, IdleMinutesCloseAnIdleLink) {
  DemoServer server;
  const std::chrono::milliseconds minute(40);
  DbConnection con(minute);
  Aim(con, server.port());
  con.SmartDCTime = 2;
  ASSERT_TRUE(con.Open());
  EXPECT_TRUE(ClosesWithin(con, std::chrono::seconds(10)));
  EXPECT_EQ(con.ErrorCode(), 0);

  DbQuery query(con);
  query.SetSQL("Select 1 ");
  query.Open();  // reopens
  EXPECT_TRUE(con.Connected());
  EXPECT_TRUE(ClosesWithin(con, std::chrono::seconds(10)));
}

TEST(RemoteComponents, IdleMinutesZeroKeepTheLinkOpen) {
  DemoServer server;
  DbConnection con(std::chrono::milliseconds(1));
  Aim(con, server.port());
  con.SmartDCTime = 0;
  ASSERT_TRUE(con.Open());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a hundred "minutes"
  EXPECT_TRUE(con.Connected());
}

}  // namespace
}  // namespace attendance
