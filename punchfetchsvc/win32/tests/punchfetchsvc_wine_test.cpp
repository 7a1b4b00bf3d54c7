// PunchFetchSvc.exe under Wine: installed, started and stopped through the service control
// manager, its timer running a download through the substitute terminal SDK into the native
// dataserver; a start with the server down; the console run's start-up text in the event log; the
// parallel mode through the substitute SDK and through terminals served by the native simulator.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/unicode.h"
#include "platform/win32/wide_text.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/machine_registry.h"
#include "tests/support/wine_native_server.h"
#include "tests/support/wine_test_main.h"

namespace {

using platform::win32::Wide;

namespace fs = std::filesystem;
using test_support::DownloadWorld;
using test_support::Eventually;
using test_support::RunToEnd;

constexpr wchar_t kServiceName[] = L"QXPunchFetchSvc";
// The service's own settings, and the value of the parallel mode in it.
constexpr wchar_t kSettingsKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\QXPunchFetchSvc\\Parameters";
// Where the terminal SDK's substitute finds its terminal files in a process without the test's
// environment.
constexpr wchar_t kSubstituteKey[] = L"SOFTWARE\\HRM\\TerminalSdkSubstitute";
// The service-specific exit code of a failed start-up check.
constexpr DWORD kStartFailedExitCode = 1;
// The start-up report of a terminal SDK control that is not registered.
const std::string kControlMissing =
    " 考勤设备控件无法创建:CZKEM {00853A19-BD51-419B-9269-2DABE57EB61F},错误码 0x80040154";
const std::string kNetworkInstead = " 考勤机SDK控件无法创建,TCP/IP考勤机改用网络协议连接";

// How Wine's debug channels print a wide string: \n, \r, \t, \\, \" and \xxxx for what is not
// printable ASCII.
std::string WineDebugText(const std::string& utf8) {
  std::string text;
  for (const char16_t c : platform::Utf8ToUtf16(utf8)) {
    char escaped[8];
    if (c == u'\n') {
      text += "\\n";
    } else if (c == u'\r') {
      text += "\\r";
    } else if (c == u'\t') {
      text += "\\t";
    } else if (c == u'\\' || c == u'"') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      std::snprintf(escaped, sizeof escaped, "\\%04x", static_cast<unsigned>(c));
      text += escaped;
    }
  }
  return text;
}

class Scm {
 public:
  Scm() : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
  ~Scm() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }

  // The installed service; null (GetLastError tells why) when there is none.
  SC_HANDLE Open() {
    if (service_ == nullptr) service_ = OpenServiceW(manager_, kServiceName, SERVICE_ALL_ACCESS);
    return service_;
  }
  SERVICE_STATUS_PROCESS Status() {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(Open(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                         sizeof status, &needed);
    return status;
  }
  bool WaitFor(DWORD state, DWORD milliseconds) {
    return Eventually([&] { return Status().dwCurrentState == state; }, milliseconds);
  }

 private:
  SC_HANDLE manager_;
  SC_HANDLE service_ = nullptr;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest()
      : world_(*DownloadWorld::Dataserver(), "punchfetchsvc"),
        sdk_(test_support::WinePath(TERMINAL_SDK_SUBSTITUTE_PATH)) {}

  void SetUp() override {
    RemoveService();  // one a crashed earlier run may have left
    ASSERT_TRUE(sdk_.registered());
    program_ = world_.Install(test_support::WinePath(PUNCHFETCHSVC_PATH));
    ASSERT_TRUE(CopyFileA(test_support::WinePath(RELAY_HUB_STUB_PATH).c_str(),
                          (world_.ProgramFolder() + "RelayHub.exe").c_str(), FALSE));
  }
  // Never leave a service behind for the next test or run.
  void TearDown() override { RemoveService(); }
  static void RemoveService() {
    {
      Scm scm;
      if (scm.Open() != nullptr) {
        SERVICE_STATUS status{};
        ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status);
        scm.WaitFor(SERVICE_STOPPED, 30000);
        DeleteService(scm.Open());
      }
    }
    test_support::RemoveMachineKey(kSettingsKey);
    test_support::RemoveMachineKey(kSubstituteKey);
  }

  // A DWORD setting of the service ("parallel", "interval").
  static void SetSetting(const wchar_t* name, DWORD value) {
    EXPECT_TRUE(test_support::SetMachineNumber(kSettingsKey, name, value))
        << platform::win32::Narrow(name);
  }

  // Starts the service with a short timer and the terminal files where the substitute finds them:
  // a service inherits no environment from the test.
  bool StartWithTestSettings(SC_HANDLE service) {
    SetSetting(L"interval", 1000);
    const std::wstring folder = Wide(world_.TerminalFolder());
    EXPECT_TRUE(test_support::SetMachineText(kSubstituteKey, L"folder", folder));
    return StartServiceW(service, 0, nullptr) != FALSE;
  }

  // Checks the registration, starts the service, waits for its download, stops it.
  void RunInstalledService();

  bool RelayHubStarted() const {
    return fs::exists(fs::path(world_.ProgramFolder() + "RelayHub.started"));
  }

  // No terminal control to create, and no view of due devices: every cycle fails on the database.
  void MakeFaulty() {
    sdk_.Unregister();
    world_.Rows("drop view vTIMMAC");
    world_.WriteSettings(world_.port());
  }

  // The daily log files below the program folder, and the lines of the one there is (ANSI).
  std::vector<fs::path> LogFiles() const {
    std::vector<fs::path> files;
    std::error_code missing;
    for (const auto& entry :
         fs::directory_iterator(fs::path(world_.ProgramFolder() + "Log"), missing)) {
      files.push_back(entry.path());
    }
    return files;
  }
  std::vector<std::string> LogLines() const {
    const std::vector<fs::path> files = LogFiles();
    if (files.size() != 1) return {};
    std::ifstream in(files[0], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  // The local date as YYYYMMDD.
  // A console run of eight seconds with a 500 ms timer, ended by Ctrl+C; its output holds what
  // Wine's event log channel printed.
  test_support::NativeRun ConsoleRunWithEventLog() const {
    SetSetting(L"interval", 500);
    return test_support::RunNativeProgram(
        "/bin/sh", test_support::SharedFolder("punchfetchsvc-console"),
        {"-c",
         "WINEDEBUG=err+eventlog "
         "exec timeout --preserve-status -s INT 8 wine $0 /console 2>&1",
         program_});
  }

  static std::string Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return text;
  }

  DownloadWorld world_;
  test_support::RegisteredComServer sdk_;
  std::string program_;
};

TEST_F(ServiceTest, InstalledStartedDownloadsOnItsTimerStoppedAndUninstalled) {
  world_.WriteTerminal("office.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                       "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n"
                       "10025 2012-06-05 07:58:13\n"
                       "10026 2012-06-05 07:59:01\n");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());

  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  EXPECT_EQ(RunToEnd({program_, "-install", "-silent"}).status, 1) << "installed twice";
  RunInstalledService();

  ASSERT_EQ(RunToEnd({program_, "/UNINSTALL", "/SILENT"}).status, 0);
  Scm after;
  EXPECT_EQ(after.Open(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(RunToEnd({program_, "/UNINSTALL", "/SILENT"}).status, 1) << "removed twice";
}

// Its own handles are closed at the end: the manager removes a service only once none is open.
void ServiceTest::RunInstalledService() {
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  {
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    ASSERT_TRUE(
        QueryServiceConfigW(scm.Open(), config, static_cast<DWORD>(buffer.size()), &needed));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(std::wstring(config->lpDisplayName), kServiceName);
    EXPECT_NE(std::wstring(config->lpBinaryPathName).find(L"PunchFetchSvc.exe"),
              std::wstring::npos);
  }
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  ASSERT_TRUE(scm.WaitFor(SERVICE_RUNNING, 30000)) << scm.Status().dwCurrentState;
  const DWORD process_id = scm.Status().dwProcessId;

  // The timer's first tick finds the device due and downloads it.
  ASSERT_TRUE(Eventually([&] { return !world_.Rows("select LOG004 from SYSLOG").empty(); }, 30000))
      << "no download logged";
  const auto syslog = world_.Rows("select LOG004, LOG005 from SYSLOG");
  ASSERT_EQ(syslog.size(), 1u);
  EXPECT_NE(syslog[0][0].find(",设备2设备记录数据,共2条,正确2条,错误0条"), std::string::npos)
      << syslog[0][0];
  EXPECT_EQ(syslog[0][1], "11040");
  EXPECT_EQ(world_.Rows("select Cardno, CDA002, CDA005 from TIMCDA order by CDA002"),
            (std::vector<std::vector<std::string>>{{"10025", "2012-06-05 07:58:13", "2"},
                                                   {"10026", "2012-06-05 07:59:01", "2"}}));
  const auto copies = world_.TextCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].second,
            "    10025\t2012-06-05 07:58:13\t2\r\n    10026\t2012-06-05 07:59:01\t2\r\n");

  // Stopped: the process ends with the window and the data module freed.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(scm.WaitFor(SERVICE_STOPPED, 30000));
  EXPECT_EQ(scm.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
  if (process != nullptr) {
    EXPECT_EQ(WaitForSingleObject(process, 15000), WAIT_OBJECT_0) << "the service did not end";
    CloseHandle(process);
  }
  EXPECT_FALSE(RelayHubStarted());
}

TEST_F(ServiceTest, StartWithTheServerDownStartsRelayHubAndStopsWithItsExitCode) {
  const std::uint16_t port = world_.port();
  world_.StopServer();
  world_.WriteSettings(port);
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartServiceW(scm.Open(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(scm.WaitFor(SERVICE_STOPPED, 30000)) << scm.Status().dwCurrentState;
  const SERVICE_STATUS_PROCESS status = scm.Status();
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(status.dwServiceSpecificExitCode, kStartFailedExitCode);
  EXPECT_TRUE(Eventually([&] { return RelayHubStarted(); }, 10000));
}

// Run by hand: the same cycle on its timer, log lines on standard output in the ANSI code page, and
// Ctrl+C (SIGINT, which Wine turns into the console's Ctrl+C) stops it cleanly.
TEST_F(ServiceTest, ConsoleRunDownloadsWithLogLinesOnStandardOutputUntilCtrlC) {
  world_.WriteTerminal("office.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                       "[terminal]\nmachine = 2\nenrolment = text\n[punches]\n"
                       "10025 2012-06-05 07:58:13\n");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());
  SetSetting(L"interval", 500);
  const test_support::NativeRun run =
      test_support::RunNativeProgram("/bin/sh", test_support::SharedFolder("punchfetchsvc-console"),
                                     {"-c",
                                      "HRM_TERMINAL_FOLDER=$1 WINEDEBUG=-all "
                                      "exec timeout --preserve-status -s INT 10 wine $0 /console",
                                      program_, world_.TerminalFolder()});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string start = platform::Utf8ToAnsi(" 开始下载机器2的数据...\r\n");
  const std::string complete = platform::Utf8ToAnsi(" 机器2的数据下载完成,共1...\r\n");
  EXPECT_NE(run.output.find(start), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(complete), std::string::npos) << run.output;
  EXPECT_EQ(world_.Rows("select count(*) from TIMCDA"),
            (std::vector<std::vector<std::string>>{{"1"}}));
}

// A site's dbcon.dll written with its own key text: the service downloads through it when the key
// text is given, and names the key text as the reason when it is not.
class KeyTextTest : public ServiceTest {
 protected:
  static constexpr const char* kSiteKeyText = "站点KEY9";

  void SetUp() override {
    ServiceTest::SetUp();
    world_.WriteTerminal("office.ini",
                         "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                         "[terminal]\nmachine = 2\nenrolment = text\n[punches]\n"
                         "10025 2012-06-05 07:58:13\n");
    world_.MakeDue(2);
    world_.WriteSettings(world_.port(), {.password = "", .key_text = kSiteKeyText});
  }

  // A console run of the given seconds with a 500 ms timer, DBCON_KEY_TEXT as given (empty:
  // unset), its event log channel in its output.
  test_support::NativeRun ConsoleRun(const std::string& key_text, int seconds) const {
    SetSetting(L"interval", 500);
    return test_support::RunNativeProgram(
        "/bin/sh", test_support::SharedFolder("punchfetchsvc-console"),
        {"-c",
         std::string(key_text.empty() ? "unset DBCON_KEY_TEXT; " : "export DBCON_KEY_TEXT=$2; ") +
             "HRM_TERMINAL_FOLDER=$1 WINEDEBUG=err+eventlog "
             "exec timeout --preserve-status -s INT $3 wine $0 /console 2>&1",
         program_, world_.TerminalFolder(), key_text, std::to_string(seconds)});
  }

  std::vector<std::vector<std::string>> Punches() {
    return world_.Rows("select Cardno, CDA002, CDA005 from TIMCDA");
  }
  const std::vector<std::vector<std::string>> kStored = {{"10025", "2012-06-05 07:58:13", "2"}};
};

TEST_F(KeyTextTest, ConsoleRunReadsTheKeyTextFromDbconKeyText) {
  const test_support::NativeRun run = ConsoleRun(kSiteKeyText, 10);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Punches(), kStored) << run.output;
}

TEST_F(KeyTextTest, WithoutTheKeyTextTheStartNamesIt) {
  const test_support::NativeRun run = ConsoleRun("", 30);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(WineDebugText(
                "连接参数文件无法使用:" + world_.ProgramFolder() +
                "dbcon.dll: the file was enciphered with another key text than the one in use "
                "(set DbConKeyText)")),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(Punches().empty());
}

// The installed service inherits no environment from the test: its Parameters key holds the text.
TEST_F(KeyTextTest, InstalledServiceReadsTheKeyTextFromItsParameters) {
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  ASSERT_TRUE(test_support::SetMachineText(kSettingsKey, L"DbConKeyText", Wide(kSiteKeyText)));
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  EXPECT_TRUE(Eventually([&] { return !Punches().empty(); }, 30000)) << "no punch stored";
  EXPECT_EQ(Punches(), kStored);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(scm.WaitFor(SERVICE_STOPPED, 30000));
}

// The start-up report of the missing control and each cycle's database error (the view of due
// devices is gone), as the service writes them to its daily log file.
TEST_F(ServiceTest, MissingControlAndCycleErrorsGoToTheDailyLogFile) {
  MakeFaulty();
  const std::string before = Today();
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  ASSERT_TRUE(scm.WaitFor(SERVICE_RUNNING, 30000)) << scm.Status().dwCurrentState;
  const std::string error = platform::Utf8ToAnsi(" 下载出错:");
  // The report, the binding that replaces the SDK, then two cycles' errors: the log goes on after
  // the first.
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<std::string> lines = LogLines();
        return lines.size() >= 4 && lines[3].find(error) != std::string::npos;
      },
      30000))
      << "no two cycle errors logged";
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(scm.WaitFor(SERVICE_STOPPED, 30000));

  const std::vector<fs::path> files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(name == "PunchFetchSvc-" + before + ".log" ||
              name == "PunchFetchSvc-" + Today() + ".log")
      << name;
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[0].ends_with(platform::Utf8ToAnsi(kControlMissing))) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(platform::Utf8ToAnsi(kNetworkInstead))) << lines[1];
  for (std::size_t i = 2; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(error), std::string::npos) << lines[i];
  }
}

// Wine's ReportEventW writes nothing to a log: it prints each text on its "eventlog" debug
// channel, which is what is checked here, on the console run (whose output a test can catch).
TEST_F(ServiceTest, ConsoleRunWithTheServerDownPutsTheTextInTheEventLog) {
  const std::uint16_t port = world_.port();
  world_.StopServer();
  world_.WriteSettings(port);
  const test_support::NativeRun run = test_support::RunNativeProgram(
      "/bin/sh", test_support::SharedFolder("punchfetchsvc-console"),
      {"-c", "WINEDEBUG=err+eventlog exec wine $0 /console 2>&1", program_});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("ReportEventW L\"" +
                            WineDebugText("系统连接服务端出错:\n\r请检查是否超过最大在线数或参数"
                                          "配置有误！") +
                            "\""),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(Eventually([&] { return RelayHubStarted(); }, 10000));
}

TEST_F(ServiceTest, ConsoleRunPutsTheMissingControlAndCycleErrorsInTheEventLog) {
  MakeFaulty();
  const test_support::NativeRun run = ConsoleRunWithEventLog();
  EXPECT_EQ(run.status, 0) << run.output;
  // After the time text, which ends the "ReportEventW L\"" before it.
  EXPECT_NE(run.output.find(WineDebugText(kControlMissing) + "\""), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(WineDebugText(" 下载出错:")), std::string::npos) << run.output;
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty()) << "a console run keeps the log file too";
  EXPECT_TRUE(lines[0].ends_with(platform::Utf8ToAnsi(kControlMissing))) << lines[0];
}

// A log folder that cannot be created (a file has its name) loses every line: the event log hears
// of it once, naming the folder, while the cycles' own errors still go there each time.
TEST_F(ServiceTest, ConsoleRunReportsAnUnwritableLogOnceInTheEventLog) {
  MakeFaulty();
  std::ofstream(fs::path(world_.ProgramFolder() + "Log")) << "a file where the log folder is";
  const test_support::NativeRun run = ConsoleRunWithEventLog();
  EXPECT_EQ(run.status, 0) << run.output;
  const auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = 0; (at = run.output.find(text, at)) != std::string::npos; ++at) ++found;
    return found;
  };
  const std::string report = "ReportEventW L\"" + WineDebugText("日志文件无法写入:");
  EXPECT_EQ(count(report), 1u) << run.output;
  EXPECT_EQ(count(report + WineDebugText(world_.ProgramFolder() + "Log\\ ")), 1u) << run.output;
  EXPECT_GE(count(WineDebugText(" 下载出错:")), 2u) << "fewer than two cycles ran\n" << run.output;
}

// A setting the service cannot use, and the text its console run leaves in the event log.
struct BadSettingCase {
  const char* name;
  const wchar_t* value_name;
  DWORD value;
  const char* text;
};

void PrintTo(const BadSettingCase& c, std::ostream* out) {
  *out << c.name;
}

class BadSetting : public ServiceTest, public ::testing::WithParamInterface<BadSettingCase> {};

TEST_P(BadSetting, ConsoleRunRefusesIt) {
  world_.WriteSettings(world_.port());
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  SetSetting(GetParam().value_name, GetParam().value);
  const test_support::NativeRun run = test_support::RunNativeProgram(
      "/bin/sh", test_support::SharedFolder("punchfetchsvc-console"),
      {"-c", "WINEDEBUG=err+eventlog exec wine $0 /console 2>&1", program_});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(WineDebugText(GetParam().text)), std::string::npos) << run.output;
  EXPECT_FALSE(RelayHubStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSetting,
    ::testing::Values(
        BadSettingCase{"NoWorkers", L"parallel", 0,
                       "并行下载设置无效:HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                       "Services\\QXPunchFetchSvc\\Parameters\\parallel,应为DWORD值,"
                       "从1到256"},
        BadSettingCase{"IntervalAboveTheTick", L"interval", 51001,
                       "下载间隔设置无效:HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                       "Services\\QXPunchFetchSvc\\Parameters\\interval,应为DWORD值,"
                       "从1到51000"},
        BadSettingCase{"LiveOfTwo", L"live", 2,
                       "实时下载设置无效:HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                       "Services\\QXPunchFetchSvc\\Parameters\\live,应为DWORD值,"
                       "0或1"}),
    test_support::CaseName());

// How the parallel mode reaches its terminals.
enum class Binding {
  kSdk,      // the substitute SDK's control, one in each worker's apartment, over terminal files
  kNetwork,  // no control: the network protocol, to terminals served by the native simulator
};

struct ParallelCase {
  const char* name;
  Binding binding;
};

void PrintTo(const ParallelCase& c, std::ostream* out) {
  *out << c.name;
}

// The Unix path of a path on Wine's Z: drive.
std::string UnixPath(std::string wine_path) {
  wine_path.erase(0, 2);
  std::replace(wine_path.begin(), wine_path.end(), '\\', '/');
  return wine_path;
}

class ParallelService : public ServiceTest, public ::testing::WithParamInterface<ParallelCase> {
 protected:
  // Devices 1 to 3 (attendance terminals 1 and 2, dining terminal 3) due, two punches each, in a
  // minute of their own (the store keeps one punch per card and time).
  void MakeTerminalsDue() {
    for (int machine = 1; machine <= 3; ++machine) {
      const std::string m = std::to_string(machine);
      const std::string punches =
          "[punches]\n10025 2012-06-05 07:5" + m + ":13\n10026 2012-06-05 07:5" + m + ":59\n";
      // The substitute finds each by its demo device row's link; the simulator serves any.
      const std::string link = GetParam().binding == Binding::kSdk && machine == 1
                                   ? "type = RS232/RS485\nport = 1\n"
                               : GetParam().binding == Binding::kSdk && machine == 3
                                   ? "type = USB\n"
                                   : "type = TCP/IP\naddress = 127.0.0.1\nport = 4370\n";
      const std::string text =
          "[link]\n" + link + "[terminal]\nmachine = " + m + "\nenrolment = number\n" + punches;
      world_.WriteTerminal("t" + m + ".ini", text);
      if (GetParam().binding == Binding::kNetwork) {
        sims_.push_back(std::make_unique<test_support::NativeServer>(
            *test_support::NativeProgram("sim/terminal/terminal-sim"), sim_work_,
            test_support::NativeServer::Arguments{
                {"serve", "--listen", "127.0.0.1:0",
                 UnixPath(world_.TerminalFolder()) + "/t" + m + ".ini"}}));
        world_.Rows("update TIMMAC set MAC012 = '2', MAC013 = '127.0.0.1', MAC010 = " +
                    std::to_string(sims_.back()->port()) + " where MAC001 = " + m);
      }
      world_.MakeDue(machine);
    }
  }

  test_support::SharedFolder sim_work_{"punchfetchsvc-sims"};
  std::vector<std::unique_ptr<test_support::NativeServer>> sims_;
};

// One tick takes the three due terminals at once, each worker with its own binding and link,
// with the texts of the one-terminal cycle and one summary line in the daily log file.
TEST_P(ParallelService, OneTickDownloadsEveryDueTerminal) {
  if (GetParam().binding == Binding::kNetwork) {
    if (!test_support::NativeProgram("sim/terminal/terminal-sim"))
      GTEST_SKIP() << "no native terminal-sim";
    sdk_.Unregister();
  }
  // The downloads must fall into one minute: the next would find the devices due again.
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wSecond >= 40) Sleep((61 - now.wSecond) * 1000);
  MakeTerminalsDue();
  world_.WriteSettings(world_.port());
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  SetSetting(L"parallel", 4);
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  ASSERT_TRUE(scm.WaitFor(SERVICE_RUNNING, 30000)) << scm.Status().dwCurrentState;

  const std::string summary =
      platform::Utf8ToAnsi(" 本轮下载结束:完成3台,失败0台,存入考勤记录6条,用时");
  const auto has_summary = [&] {
    for (const std::string& line : LogLines())
      if (line.find(summary) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(Eventually(has_summary, 60000)) << "no summary line of the tick in\n"
                                              << [&] {
                                                   std::string text;
                                                   for (const std::string& line : LogLines())
                                                     text += platform::AnsiToUtf8(line) + "\n";
                                                   return text;
                                                 }();
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  ASSERT_TRUE(scm.WaitFor(SERVICE_STOPPED, 30000));
  EXPECT_EQ(scm.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));

  const auto syslog =
      world_.Rows("select substr(LOG004, instr(LOG004, ',')), LOG005 from SYSLOG order by 1");
  EXPECT_EQ(syslog, (std::vector<std::vector<std::string>>{
                        {",设备1设备记录数据,共2条,正确2条,错误0条", "11040"},
                        {",设备2设备记录数据,共2条,正确2条,错误0条", "11040"},
                        {",设备3设备记录数据,共2条,正确2条,错误0条", "11040"}}));
  EXPECT_EQ(world_.Rows("select CDA005, Cardno, CDA002 from TIMCDA order by 3"),
            (std::vector<std::vector<std::string>>{{"1", "10025", "2012-06-05 07:51:13"},
                                                   {"1", "10026", "2012-06-05 07:51:59"},
                                                   {"2", "10025", "2012-06-05 07:52:13"},
                                                   {"2", "10026", "2012-06-05 07:52:59"}}));
  EXPECT_EQ(world_.Rows("select CDA005, CDA008 from DINCDA order by 1, 2"),
            (std::vector<std::vector<std::string>>{{"3", "10025"}, {"3", "10026"}}));
  EXPECT_EQ(world_.TextCopies().size(), 3u);
  const std::vector<std::string> lines = LogLines();
  const auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.ends_with(platform::Utf8ToAnsi(text));
    });
  };
  for (const std::string machine : {"1", "2", "3"}) {
    EXPECT_EQ(count(" 开始下载机器" + machine + "的数据..."), 1) << machine;
    EXPECT_EQ(count(" 机器" + machine + "的数据下载完成,共2..."), 1) << machine;
  }
}

// The service manager's stop request ends a network download under way at once, rather than after
// the download's own bounded wait (a minute and more): a slow terminal of 5,000 records.
TEST_F(ServiceTest, AStopEndsANetworkDownloadUnderWay) {
  const auto terminal_sim = test_support::NativeProgram("sim/terminal/terminal-sim");
  if (!terminal_sim) GTEST_SKIP() << "no native terminal-sim";
  sdk_.Unregister();
  std::string punches =
      "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\nmachine = "
      "2\n[punches]\n";
  for (int i = 0; i < 5000; ++i) punches += "10025 2012-06-05 07:58:13\n";
  world_.WriteTerminal("slow.ini", punches);
  const test_support::SharedFolder sim_work("punchfetchsvc-sims");
  const test_support::NativeServer sim(
      *terminal_sim, sim_work,
      test_support::NativeServer::Arguments{{"serve", "--listen", "127.0.0.1:0", "--misbehave",
                                             "slow",
                                             UnixPath(world_.TerminalFolder()) + "/slow.ini"}});
  world_.Rows("update TIMMAC set MAC013 = '127.0.0.1', MAC010 = " + std::to_string(sim.port()) +
              " where MAC001 = 2");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  const std::string started = platform::Utf8ToAnsi(" 开始下载机器2的数据...");
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<std::string> lines = LogLines();
        return !lines.empty() && lines.back().ends_with(started);
      },
      30000))
      << "the download did not start";
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(scm.WaitFor(SERVICE_STOPPED, 15000)) << "the download held the stop";
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(platform::Utf8ToAnsi(" 机器2的数据下载失败...")))
      << platform::AnsiToUtf8(lines.back());
}

// A FIFO of press lines for the native simulator, made and removed by native programs: Wine
// opens a file to change its attributes, and an open of a FIFO nobody writes waits for ever.
struct PressFifo {
  explicit PressFifo(const test_support::SharedFolder& work)
      : work(work), path(work.unix_path() + "/presses") {
    EXPECT_EQ(test_support::RunNativeProgram("/usr/bin/mkfifo", work, {path}).status, 0);
  }
  ~PressFifo() { test_support::RunNativeProgram("/bin/rm", work, {"-f", path}); }

  const test_support::SharedFolder& work;
  const std::string path;
};

// Live mode where the SDK is installed: the TCP/IP terminal's session runs over the network
// protocol to the native simulator, and a punch pressed there reaches the database at once, with
// its line in the live copy; the stop request ends the session.
TEST_F(ServiceTest, LiveModeStoresAPunchPressedOnTheNativeSimulator) {
  const auto terminal_sim = test_support::NativeProgram("sim/terminal/terminal-sim");
  if (!terminal_sim) GTEST_SKIP() << "no native terminal-sim";
  world_.WriteTerminal("live.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\n"
                       "machine = 2\n");
  const test_support::SharedFolder sim_work("punchfetchsvc-sims");
  const PressFifo presses(sim_work);
  const test_support::NativeServer sim(
      *terminal_sim, sim_work,
      test_support::NativeServer::Arguments{{"serve", "--listen", "127.0.0.1:0", "--press",
                                             presses.path,
                                             UnixPath(world_.TerminalFolder()) + "/live.ini"}});
  world_.Rows("update TIMMAC set MAC007 = '', MAC013 = '127.0.0.1', MAC010 = " +
              std::to_string(sim.port()) + " where MAC001 = 2");
  world_.WriteSettings(world_.port());
  ASSERT_EQ(RunToEnd({program_, "/INSTALL", "/SILENT"}).status, 0);
  SetSetting(L"live", 1);
  Scm scm;
  ASSERT_NE(scm.Open(), nullptr);
  ASSERT_TRUE(StartWithTestSettings(scm.Open())) << GetLastError();
  const std::string up = platform::Utf8ToAnsi(" 机器2的实时连接已建立");
  ASSERT_TRUE(Eventually(
      [&] {
        for (const std::string& line : LogLines())
          if (line.ends_with(up)) return true;
        return false;
      },
      30000))
      << "the live session did not start";

  ASSERT_EQ(test_support::RunNativeProgram(
                "/bin/sh", sim_work, {"-c", "echo '10025 2012-06-05 07:58:13' >$0", presses.path})
                .status,
            0);
  const std::vector<std::vector<std::string>> stored = {{"2", "10025", "2012-06-05 07:58:13"}};
  EXPECT_TRUE(Eventually(
      [&] { return world_.Rows("select CDA005, Cardno, CDA002 from TIMCDA") == stored; }, 30000))
      << "the punch was not stored";
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(scm.Open(), SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(scm.WaitFor(SERVICE_STOPPED, 15000)) << "the live session held the stop";
  const auto copies = world_.TextCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].first, "2-live.dat");
  EXPECT_EQ(copies[0].second, "    10025\t2012-06-05 07:58:13\t2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelService,
                         ::testing::Values(ParallelCase{"SdkSubstitute", Binding::kSdk},
                                           ParallelCase{"NetworkSimulator", Binding::kNetwork}),
                         test_support::CaseName());

}  // namespace

// Every case needs the dataserver of the native build; the console runs' Ctrl+C is theirs alone.
const test_support::WineTestNeeds test_support::kWineTestNeeds{"dataserver/dataserver",
                                                               "the dataserver", true};
