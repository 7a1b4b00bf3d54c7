// The servers built for Windows under Wine against native peers: dataserver.exe serving a SQLite
// file to the native punchfetchsvc and to PunchFetchSvc.exe, its check, the same over ODBC into
// PostgreSQL, upgrade-server.exe upgrading folders for the native tarnwick-upgrade and for
// TarnwickUpgrade.exe, and both servers as services with their settings in the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "attendance/dbcon_record.h"
#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/wine_native_server.h"
#include "tests/support/wine_test_main.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Wide;
using test_support::DownloadWorld;
using test_support::RunToEnd;
using Rows = std::vector<std::vector<std::string>>;

const std::string kDataserver = test_support::WinePath(DATASERVER_EXE_PATH);
const std::string kUpgradeServer = test_support::WinePath(UPGRADE_SERVER_EXE_PATH);

// The Unix path of a path on Wine's Z: drive.
std::string UnixPath(std::string wine_path) {
  wine_path.erase(0, 2);
  std::replace(wine_path.begin(), wine_path.end(), '\\', '/');
  while (wine_path.ends_with('/')) wine_path.pop_back();
  return wine_path;
}

// Two punches of machine 2 on a terminal reached over the network protocol.
constexpr char kTerminal[] =
    "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
    "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n"
    "10025 2012-06-05 07:58:13\n"
    "10026 2012-06-05 07:59:01\n";

const Rows kStoredPunches{{"2", "10025", "2012-06-05 07:58:13"},
                          {"2", "10026", "2012-06-05 07:59:01"}};

// A demo database served by dataserver.exe, device 2 due at a terminal that the native
// terminal-sim serves.
class WindowsDataserver : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.WriteTerminal("office.ini", kTerminal);
    sim_ = std::make_unique<test_support::NativeServer>(
        *test_support::NativeProgram("sim/terminal/terminal-sim"), sim_work_,
        test_support::NativeServer::Arguments{{"serve", "--listen", "127.0.0.1:0",
                                               UnixPath(world_.TerminalFolder()) + "/office.ini"}});
    world_.Rows("update TIMMAC set MAC012 = '2', MAC013 = '127.0.0.1', MAC010 = " +
                std::to_string(sim_->port()) + " where MAC001 = 2");
    world_.MakeDue(2);
  }

  // One run of the native punchfetchsvc over the program folder: its exit status and output.
  test_support::NativeRun NativeDownload() const {
    return test_support::RunNativeProgram(
        *test_support::NativeProgram("punchfetchsvc/punchfetchsvc"), sim_work_,
        {"--foreground", "--once", "--program-folder", UnixPath(world_.ProgramFolder())});
  }

  Rows StoredPunches() {
    return world_.Rows("select CDA005, Cardno, CDA002 from TIMCDA order by 3");
  }

  DownloadWorld world_{DownloadWorld::WindowsServer{kDataserver}, "windows-dataserver"};
  test_support::SharedFolder sim_work_{"windows-dataserver-sim"};
  std::unique_ptr<test_support::NativeServer> sim_;
};

// The wire is the same both ways: the Linux download service stores through the Windows server.
TEST_F(WindowsDataserver, TheNativePunchfetchsvcDownloadsANetworkTerminalThroughIt) {
  world_.WriteSettings(world_.port());
  const test_support::NativeRun run = NativeDownload();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("机器2的数据下载完成,共2..."), std::string::npos) << run.output;
  EXPECT_EQ(StoredPunches(), kStoredPunches);
  EXPECT_EQ(world_.Rows("select LOG005 from SYSLOG"), (Rows{{"11040"}}));
}

// PunchFetchSvc.exe run by hand, through the terminal SDK's substitute playing the same terminal
// file, stores through dataserver.exe.
TEST_F(WindowsDataserver, PunchFetchSvcExeDownloadsThroughIt) {
  const test_support::RegisteredComServer sdk(test_support::WinePath(TERMINAL_SDK_SUBSTITUTE_PATH));
  ASSERT_TRUE(sdk.registered());
  // The substitute finds the terminal by the device row's link.
  std::string terminal = kTerminal;
  terminal.replace(terminal.find("4370"), 4, std::to_string(sim_->port()));
  world_.WriteTerminal("office.ini", terminal);
  const std::string program = world_.Install(test_support::WinePath(PUNCHFETCHSVC_EXE_PATH));
  world_.WriteSettings(world_.port());
  const test_support::NativeRun run =
      test_support::RunNativeProgram("/bin/sh", sim_work_,
                                     {"-c",
                                      "HRM_TEST_TIMER_MS=500 HRM_TERMINAL_FOLDER=$1 WINEDEBUG=-all "
                                      "exec timeout --preserve-status -s INT 12 wine $0 /console",
                                      program, world_.TerminalFolder()});
  EXPECT_NE(run.output.find(platform::Utf8ToAnsi(" 机器2的数据下载完成,共2...")), std::string::npos)
      << platform::AnsiToUtf8(run.output);
  EXPECT_EQ(StoredPunches(), kStoredPunches);
}

// check over the same file: everything present, then the line of a procedure taken away.
TEST_F(WindowsDataserver, CheckTellsWhatTheDatabaseLacks) {
  const test_support::RunResult fine =
      RunToEnd({kDataserver, "check", "--db", world_.DatabaseWindowsPath()});
  EXPECT_EQ(fine.status, 0) << fine.output;
  EXPECT_NE(fine.output.find("all objects the programs use are present in "), std::string::npos)
      << fine.output;
  world_.StopServer();
  world_.Rows("drop view vTIMMAC");
  const test_support::RunResult lacking =
      RunToEnd({kDataserver, "check", "--db", world_.DatabaseWindowsPath()});
  EXPECT_EQ(lacking.status, 1) << lacking.output;
  EXPECT_NE(lacking.output.find("vTIMMAC"), std::string::npos) << lacking.output;
}

// dataserver.exe over ODBC: Wine's odbc32 hands the calls to the host's unixODBC, which reaches a
// private PostgreSQL cluster through psqlODBC. check finds the demo schema complete, and the native
// punchfetchsvc stores a terminal's punches in PostgreSQL through the server.
TEST(WindowsDataserverOverOdbc, ChecksAndServesADownloadIntoPostgresql) {
  const std::optional<std::string> cluster_program =
      test_support::NativeProgram("tests/support/postgres-cluster");
  if (!cluster_program) GTEST_SKIP() << "no native postgres-cluster";
  const test_support::SharedFolder work("windows-dataserver-odbc");
  const test_support::NativeServer cluster(
      *cluster_program, work,
      test_support::NativeServer::Arguments{
          {"hrm", DEMO_POSTGRESQL_SQL, work.unix_path() + "/odbc.txt"}});
  const std::string odbc_file = work.windows_path() + "odbc.txt";
  const auto psql = [&](const std::string& sql) {
    return test_support::RunNativeProgram(
        "/usr/bin/env", work,
        {"PGPASSWORD=hrm-Test-pw7", "psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h",
         "127.0.0.1", "-p", std::to_string(cluster.port()), "-U", "hrm", "-d", "hrm", "-c", sql});
  };

  const test_support::RunResult check =
      RunToEnd({kDataserver, "check", "--odbc-file", odbc_file, "--dialect", "postgresql"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("all objects the programs use are present in ODBC "),
            std::string::npos)
      << check.output;
  EXPECT_EQ(check.output.find("hrm-Test-pw7"), std::string::npos) << "the password shown";

  const test_support::SharedFolder terminal("windows-dataserver-odbc-terminal");
  terminal.Write("office.ini", kTerminal);
  const test_support::NativeServer sim(
      *test_support::NativeProgram("sim/terminal/terminal-sim"), terminal,
      test_support::NativeServer::Arguments{
          {"serve", "--listen", "127.0.0.1:0", terminal.unix_path() + "/office.ini"}});
  ASSERT_EQ(
      psql("update TIMMAC set MAC007 = ''; update TIMMAC set MAC013 = '127.0.0.1', MAC010 = " +
           std::to_string(sim.port()) +
           ", MAC007 = to_char(localtimestamp, 'HH24:MI') || ',' || "
           "to_char(localtimestamp + interval '1 minute', 'HH24:MI') where MAC001 = 2")
          .status,
      0);

  test_support::ChildProcess server({kDataserver, "serve", "--odbc-file", odbc_file, "--dialect",
                                     "postgresql", "--listen", "127.0.0.1:0"});
  const std::string line = server.FirstLine("dataserver.exe's listening line");
  ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
  const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  terminal.Write("app\\dbcon.dll",
                 attendance::WriteDbConRecord({"127.0.0.1", port, "", 0},
                                              platform::Utf8ToAnsi(attendance::DbConKeyText)));
  const test_support::NativeRun run = test_support::RunNativeProgram(
      *test_support::NativeProgram("punchfetchsvc/punchfetchsvc"), terminal,
      {"--foreground", "--once", "--program-folder", terminal.unix_path() + "/app"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("机器2的数据下载完成,共2..."), std::string::npos) << run.output;
  EXPECT_EQ(psql("select CDA005, Cardno, CDA002 from TIMCDA order by CDA002").output,
            "2|10025|2012-06-05 07:58:13\n2|10026|2012-06-05 07:59:01\n");
}

// upgrade-server.exe serve makes two folders equal to its root: one for the native
// tarnwick-upgrade, one for TarnwickUpgrade.exe's automatic run.
TEST(WindowsUpgradeServer, ServeUpgradesAFolderForBothClients) {
  const test_support::SharedFolder root("windows-upgrade-serve-root");
  root.Write("PunchFetch.exe", std::string(70000, 'p'));
  root.Write("Sub\\note.txt", "a note\r\n");
  test_support::ChildProcess server(
      {kUpgradeServer, "serve", "--root", root.path().string(), "--listen", "127.0.0.1:0"});
  const std::string line = server.FirstLine("upgrade-server.exe's listening line");
  ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
  const std::string port = line.substr(line.rfind(':') + 1);
  const auto expect_upgraded = [&](const test_support::SharedFolder& folder) {
    EXPECT_EQ(folder.Read("PunchFetch.exe"), std::string(70000, 'p'));
    EXPECT_EQ(folder.Read("Sub\\note.txt"), "a note\r\n");
  };

  const test_support::SharedFolder native("windows-upgrade-serve-native");
  native.Write("PunchFetch.exe", "old");
  const test_support::NativeRun run = test_support::RunNativeProgram(
      *test_support::NativeProgram("tools/tarnwick-upgrade/tarnwick-upgrade"), native,
      {"run", "--dir", native.unix_path(), "--host", "127.0.0.1", "--port", port});
  EXPECT_EQ(run.status, 0) << run.output;
  expect_upgraded(native);

  const test_support::SharedFolder windows("windows-upgrade-serve-program");
  windows.Write("PunchFetch.exe", "old");
  const std::string program = windows.windows_path() + "TarnwickUpgrade.exe";
  ASSERT_TRUE(CopyFileW(Wide(test_support::WinePath(TARNWICK_UPGRADE_EXE_PATH)).c_str(),
                        Wide(program).c_str(), FALSE));
  test_support::ChildProcess upgrade({program, "-ServerHost=127.0.0.1", "-ServerPort=" + port,
                                      "-AppName=HRM", "-AutoUpgrade=true", "-AutoExit=true"});
  ASSERT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(60000)))
      << "TarnwickUpgrade.exe did not end by itself within a minute";
  expect_upgraded(windows);
}

// The service control manager's view of one service, closed with the object.
class Service {
 public:
  explicit Service(const wchar_t* name)
      : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)),
        service_(manager_ ? OpenServiceW(manager_, name, SERVICE_ALL_ACCESS) : nullptr) {}
  ~Service() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  SC_HANDLE get() const { return service_; }
  DWORD State() const {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }
  bool WaitFor(DWORD state, int ms) const {
    return test_support::Eventually([&] { return State() == state; }, ms);
  }
  // The account it is registered to run under.
  std::string Account() const {
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service_, config, static_cast<DWORD>(buffer.size()), &needed)) {
      return "";
    }
    return config->lpServiceStartName ? platform::win32::Narrow(config->lpServiceStartName) : "";
  }

 private:
  SC_HANDLE manager_;
  SC_HANDLE service_;
};

std::wstring ParametersKey(const std::wstring& service) {
  return L"SYSTEM\\CurrentControlSet\\Services\\" + service + L"\\Parameters";
}

void SetText(const std::wstring& service, const wchar_t* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ParametersKey(service).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring text = Wide(value);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetNumber(const std::wstring& service, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ParametersKey(service).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

// A free loopback port for a service's listen setting: a service prints its line to nobody.
std::uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// A registered server service removed before and after each case, whatever the case left.
class ServerService : public WindowsDataserver {
 protected:
  void SetUp() override {
    Remove(L"HrmDataServer");
    Remove(L"HrmUpgradeServer");
    WindowsDataserver::SetUp();
  }
  void TearDown() override {
    Remove(L"HrmDataServer");
    Remove(L"HrmUpgradeServer");
  }
  static void Remove(const wchar_t* name) {
    {
      const Service service(name);
      if (service.get() != nullptr) {
        SERVICE_STATUS status{};
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        service.WaitFor(SERVICE_STOPPED, 30000);
        DeleteService(service.get());
      }
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ParametersKey(name).c_str());
  }
};

// Installed under the local service account, its settings from the Parameters key, a password
// from the file /NEWSECRET made; a download through it; stopped within seconds and removed.
TEST_F(ServerService, DataserverRunsAsAServiceWithItsRegistrySettings) {
  world_.StopServer();
  const std::string secret = world_.ProgramFolder() + "dataserver.password";
  ASSERT_EQ(RunToEnd({kDataserver, "/NEWSECRET", secret}).status, 0);
  std::string password;
  std::getline(std::ifstream(fs::path(Wide(secret))), password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  EXPECT_EQ(password.size(), 32u);
  ASSERT_EQ(RunToEnd({kDataserver, "/NEWSECRET", secret}).status, 0) << "an existing file";
  std::string kept;
  std::getline(std::ifstream(fs::path(Wide(secret))), kept);
  EXPECT_EQ(kept.substr(0, password.size()), password) << "a second run keeps the password";

  ASSERT_EQ(RunToEnd({kDataserver, "/INSTALL", "/SILENT"}).status, 0);
  const std::uint16_t port = FreePort();
  SetText(L"HrmDataServer", L"db", world_.DatabaseWindowsPath());
  SetText(L"HrmDataServer", L"listen", "127.0.0.1:" + std::to_string(port));
  SetText(L"HrmDataServer", L"password-file", secret);
  SetNumber(L"HrmDataServer", L"statement-seconds", 20);
  // Installed again (a second setup): the registration is kept with its settings.
  ASSERT_EQ(RunToEnd({kDataserver, "/INSTALL", "/SILENT"}).status, 0);
  {
    const Service service(L"HrmDataServer");
    ASSERT_NE(service.get(), nullptr);
    EXPECT_EQ(service.Account(), "NT AUTHORITY\\LocalService");
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(service.WaitFor(SERVICE_RUNNING, 30000)) << "the service's start";

    world_.WriteSettings(port, {.password = password, .key_text = ""});
    const test_support::NativeRun run = NativeDownload();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(StoredPunches(), kStoredPunches);

    SERVICE_STATUS status{};
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(service.WaitFor(SERVICE_STOPPED, 30000)) << "the service's stop";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  }
  ASSERT_EQ(RunToEnd({kDataserver, "/UNINSTALL", "/SILENT"}).status, 0);
  EXPECT_EQ(Service(L"HrmDataServer").get(), nullptr);
}

// A setting the command line would refuse stops the start with the reason (the event log has
// it); the service ends with its own exit code rather than running without the setting.
TEST_F(ServerService, ABadRegistrySettingFailsTheStart) {
  ASSERT_EQ(RunToEnd({kDataserver, "/INSTALL", "/SILENT"}).status, 0);
  SetText(L"HrmDataServer", L"db", world_.DatabaseWindowsPath());
  SetNumber(L"HrmDataServer", L"max-connections", 0);
  const Service service(L"HrmDataServer");
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(service.WaitFor(SERVICE_STOPPED, 30000)) << "the failed start's end";
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_NE(status.dwServiceSpecificExitCode, 0u);
}

// upgrade-server.exe as a service serves its root to the native tarnwick-upgrade, which makes a
// folder equal to it.
TEST_F(ServerService, UpgradeServerServiceUpgradesAFolderForTheNativeClient) {
  const test_support::SharedFolder root("windows-upgrade-root");
  const test_support::SharedFolder target("windows-upgrade-target");
  root.Write("PunchFetch.exe", std::string(70000, 'p'));
  root.Write("note.txt", "a note\r\n");
  target.Write("PunchFetch.exe", "old");
  ASSERT_EQ(RunToEnd({kUpgradeServer, "/INSTALL", "/SILENT"}).status, 0);
  const std::uint16_t port = FreePort();
  SetText(L"HrmUpgradeServer", L"root", root.path().string());
  SetText(L"HrmUpgradeServer", L"listen", "127.0.0.1:" + std::to_string(port));
  const Service service(L"HrmUpgradeServer");
  ASSERT_NE(service.get(), nullptr);
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(service.WaitFor(SERVICE_RUNNING, 30000)) << "the service's start";

  const test_support::NativeRun run = test_support::RunNativeProgram(
      *test_support::NativeProgram("tools/tarnwick-upgrade/tarnwick-upgrade"), target,
      {"run", "--dir", target.unix_path(), "--host", "127.0.0.1", "--port", std::to_string(port)});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(target.Read("PunchFetch.exe"), std::string(70000, 'p'));
  EXPECT_EQ(target.Read("note.txt"), "a note\r\n");

  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(service.WaitFor(SERVICE_STOPPED, 5000)) << "the service's stop within seconds";
}

}  // namespace

const test_support::WineTestNeeds test_support::kWineTestNeeds{"punchfetchsvc/punchfetchsvc",
                                                               "the native punchfetchsvc", true};
