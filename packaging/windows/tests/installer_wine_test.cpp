// The setup program under Wine: a silent install into a scratch folder with every component, the
// service registered and started; a second install that keeps the site's dbcon.dll; the silent
// uninstall that removes the service and the program files but keeps Rec\ and the settings; the
// /COMPONENTS switch choosing what is installed; the first page in Chinese; a running PunchFetch
// closed before its program file is replaced; the folders users are given the right to write,
// and the protected folder of what runs as the system.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <asio.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "attendance/attendance_texts.h"
#include "attendance/dbcon_record.h"
#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/win32/wide_text.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/program_windows.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wine_native_server.h"
#include "tests/support/wine_test_main.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Narrow;
using platform::win32::Wide;
using test_support::DownloadWorld;
using test_support::Eventually;

constexpr wchar_t kServiceName[] = L"QXPunchFetchSvc";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\HRMTools";
constexpr std::chrono::milliseconds kSetupLimit{120000};

// The bytes of a file (empty when it cannot be read).
std::string ReadBytes(const fs::path& path) {
  return test_support::ScratchFolder::Read(platform::PathUtf8(path));
}

// A component's built file (Windows path) and the folder below the setup's it goes to ("." for
// the setup's own).
struct Built {
  std::string file, folder;
};

// The components the build put into the setup program, by id.
std::map<std::string, Built> BuiltComponents() {
  std::map<std::string, Built> components;
  std::ifstream in(fs::path(test_support::WinePath(SETUP_MANIFEST_PATH)));
  std::string id, file, folder;
  while (in >> id >> file >> folder) components[id] = {test_support::WinePath(file), folder};
  return components;
}

std::string FileName(const std::string& windows_path) {
  return windows_path.substr(windows_path.find_last_of('\\') + 1);
}

// Runs a program of the setup to its end, at most kSetupLimit; a failure says what did not end
// or how it ended.
::testing::AssertionResult RunsToSuccess(const std::vector<std::string>& argv) {
  const test_support::RunResult run = test_support::RunToEnd(argv, {}, kSetupLimit);
  if (!run.status) {
    return ::testing::AssertionFailure()
           << argv.front() << " did not end within " << kSetupLimit.count() << " ms";
  }
  if (*run.status != 0) {
    return ::testing::AssertionFailure() << argv.front() << " ended with " << *run.status;
  }
  return ::testing::AssertionSuccess();
}

// The setup program, silent, into `folder` (no trailing backslash): /D= comes last and unquoted
// (ChildProcess quotes only an argument with a blank, which our folders never hold).
::testing::AssertionResult RunSetup(const std::string& options, const std::string& folder) {
  std::vector<std::string> argv = {test_support::WinePath(SETUP_PROGRAM_PATH), "/S"};
  if (!options.empty()) argv.push_back(options);
  argv.push_back("/D=" + folder);
  return RunsToSuccess(argv);
}

// A silent uninstaller copies itself away and runs from there: done once it has removed itself.
::testing::AssertionResult RunUninstaller(const std::string& folder) {
  const std::string uninstaller = folder + "\\Uninstall.exe";
  auto ran = RunsToSuccess({uninstaller, "/S"});
  if (!ran) return ran;
  if (!Eventually([&] { return !fs::exists(fs::path(Wide(uninstaller))); }, kSetupLimit)) {
    return ::testing::AssertionFailure()
           << "the uninstaller did not finish within " << kSetupLimit.count() << " ms";
  }
  return ::testing::AssertionSuccess();
}

// The Start-menu folder of the window programs, for all users.
fs::path StartMenuFolder() {
  wchar_t programs[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
  return fs::path(programs) / L"HRM Tools";
}

// The components that are programs with a window, and so have a Start-menu entry.
const std::set<std::string> kWindowPrograms = {"PunchFetch", "DocSnap", "CamSnap",
                                               "TarnwickUpgrade"};

// True when a COM class has this file as its in-process server (as regsvr32 leaves it).
bool RegisteredAsInprocServer(const fs::path& dll) {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS)
    return false;
  bool found = false;
  wchar_t name[128];
  for (DWORD i = 0, size = 128; !found && RegEnumKeyExW(classes, i, name, &size, nullptr, nullptr,
                                                        nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = 128) {
    wchar_t server[1024] = {};
    DWORD bytes = sizeof server;
    found = RegGetValueW(classes, (std::wstring(name) + L"\\InprocServer32").c_str(), nullptr,
                         RRF_RT_REG_SZ, nullptr, server, &bytes) == ERROR_SUCCESS &&
            _wcsicmp(server, dll.c_str()) == 0;
  }
  RegCloseKey(classes);
  return found;
}

std::wstring UninstallValue(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return L"(none)";
  }
  return value;
}

class Service {
 public:
  explicit Service(const wchar_t* name = kServiceName)
      : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    if (manager_ != nullptr) service_ = OpenServiceW(manager_, name, SERVICE_ALL_ACCESS);
  }
  ~Service() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool exists() const { return service_ != nullptr; }
  DWORD State() const {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                         sizeof status, &needed);
    return status.dwCurrentState;
  }
  bool WaitFor(DWORD state, DWORD milliseconds) const {
    return Eventually([&] { return State() == state; }, milliseconds);
  }
  QUERY_SERVICE_CONFIGW* Config() {
    DWORD needed = 0;
    config_.resize(8192);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config_.data());
    return QueryServiceConfigW(service_, config, static_cast<DWORD>(config_.size()), &needed)
               ? config
               : nullptr;
  }
  // Stopped and removed, for a test that failed half way.
  void Remove() {
    if (service_ == nullptr) return;
    SERVICE_STATUS status{};
    ControlService(service_, SERVICE_CONTROL_STOP, &status);
    WaitFor(SERVICE_STOPPED, 30000);
    DeleteService(service_);
  }

 private:
  SC_HANDLE manager_;
  SC_HANDLE service_ = nullptr;
  std::vector<BYTE> config_;
};

constexpr wchar_t kDataService[] = L"HrmDataServer";
constexpr wchar_t kUpgradeService[] = L"HrmUpgradeServer";

std::wstring ParametersKey(const wchar_t* service) {
  return std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + service + L"\\Parameters";
}

// A text value of a service's Parameters key, "(none)" when it has none.
std::string Parameter(const wchar_t* service, const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, ParametersKey(service).c_str(), name, RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS) {
    return "(none)";
  }
  return Narrow(value);
}

// The server services' listen settings on free loopback ports, as a site's own settings that the
// setup keeps: no test takes a fixed port.
void SetFreeListenPorts() {
  for (const wchar_t* service : {kDataService, kUpgradeService}) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    const std::wstring listen = L"127.0.0.1:" + std::to_wstring(acceptor.local_endpoint().port());
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, ParametersKey(service).c_str(), L"listen", REG_SZ,
                    listen.c_str(), static_cast<DWORD>((listen.size() + 1) * sizeof(wchar_t)));
  }
}

// The server services gone with their settings, for a test that failed half way.
void RemoveServers() {
  for (const wchar_t* service : {kDataService, kUpgradeService}) {
    Service(service).Remove();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ParametersKey(service).c_str());
  }
}

// dbcon.dll of the site: the test's dataserver, with the idle minutes the site chose.
std::string SiteSettings(std::uint16_t port, std::int32_t idle_minutes) {
  return attendance::WriteDbConRecord({"127.0.0.1", port, "", idle_minutes},
                                      platform::Utf8ToAnsi(attendance::DbConKeyText));
}

class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest()
      : world_(*DownloadWorld::Dataserver(), "installer"),
        sdk_(test_support::WinePath(TERMINAL_SDK_SUBSTITUTE_PATH)),
        folder_(world_.ProgramFolder().substr(0, world_.ProgramFolder().size() - 1)),
        built_(BuiltComponents()) {}

  void SetUp() override {
    Service().Remove();  // one a crashed earlier run may have left
    RemoveServers();
    SetFreeListenPorts();
    ASSERT_TRUE(sdk_.registered());
    ASSERT_TRUE(built_.count("PunchFetchSvc")) << "the build has no PunchFetchSvc.exe";
    fs::create_directories(Path("Rec"));
    std::ofstream(Path("Rec\\1-201206050758.dat"), std::ios::binary) << "    10025\r\n";
  }
  void TearDown() override {
    Service().Remove();
    if (fs::exists(Path("Uninstall.exe"))) RunUninstaller(folder_);
    RemoveServers();
  }

  fs::path Path(const std::string& name) const { return fs::path(Wide(folder_ + "\\" + name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // Where a component's file is installed.
  fs::path Installed(const std::string& id) const {
    const Built& built = built_.at(id);
    return Path(built.folder + "\\" + FileName(built.file));
  }

  // Every file of these components is in its folder as built; those of the others are not.
  void ExpectInstalled(const std::set<std::string>& ids) const {
    for (const auto& [id, built] : built_) {
      const fs::path installed = Installed(id);
      if (ids.count(id)) {
        EXPECT_TRUE(fs::exists(installed)) << id << ": " << installed.string() << " missing";
        EXPECT_TRUE(ReadBytes(installed) == ReadBytes(fs::path(Wide(built.file))))
            << id << ": " << installed.string() << " differs from the build's";
      } else {
        EXPECT_FALSE(fs::exists(installed)) << id << " installed without being asked for";
      }
    }
  }

  std::string AllComponents() const {
    std::string list;
    for (const auto& entry : built_) list += (list.empty() ? "" : ",") + entry.first;
    return list;
  }

  DownloadWorld world_;
  test_support::RegisteredComServer sdk_;
  std::string folder_;
  std::map<std::string, Built> built_;
};

TEST_F(InstallerTest, InstallSecondInstallAndUninstallKeepTheSiteFiles) {
  const std::string site_settings = SiteSettings(world_.port(), 0);
  Write("dbcon.dll", site_settings);
  // An earlier setup's copies, where users may write: they must not stay runnable there.
  Write("PunchFetchSvc.exe", "older build");
  Write("DocCameraSubstitute.dll", "older build");

  ASSERT_TRUE(RunSetup("/COMPONENTS=" + AllComponents(), folder_));
  {
    SCOPED_TRACE("first install");
    std::set<std::string> all;
    for (const auto& entry : built_) all.insert(entry.first);
    ExpectInstalled(all);
    EXPECT_EQ(ReadBytes(Path("dbcon.dll")), site_settings) << "the site's dbcon.dll was replaced";
    EXPECT_EQ(ReadBytes(Path("Service\\dbcon.dll")), site_settings)
        << "the service's folder has no copy of the site's dbcon.dll";
    EXPECT_FALSE(fs::exists(Path("PunchFetchSvc.exe"))) << "the earlier service program stays";
    EXPECT_FALSE(fs::exists(Path("DocCameraSubstitute.dll"))) << "the earlier substitute stays";
    EXPECT_TRUE(fs::is_directory(Path("Service\\Rec")));
    EXPECT_TRUE(fs::is_directory(Path("Service\\Log")));
    EXPECT_TRUE(fs::exists(Path("Uninstall.exe")));
    EXPECT_EQ(Narrow(UninstallValue(L"DisplayName")), "HRM Tools");
    EXPECT_EQ(Narrow(UninstallValue(L"InstallLocation")), folder_);
    EXPECT_EQ(Narrow(UninstallValue(L"UninstallString")), "\"" + folder_ + "\\Uninstall.exe\"");
    if (built_.count("DocCamera")) {
      EXPECT_TRUE(RegisteredAsInprocServer(Installed("DocCamera")))
          << "the substitute camera control is not registered";
    }
    for (const auto& entry : built_) {
      EXPECT_EQ(fs::exists(StartMenuFolder() / Wide(entry.first + ".lnk")),
                kWindowPrograms.count(entry.first) == 1)
          << entry.first << " in the Start menu";
    }

    Service service;
    ASSERT_TRUE(service.exists()) << "the service is not registered";
    const QUERY_SERVICE_CONFIGW* config = service.Config();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(Narrow(config->lpBinaryPathName), "\"" + folder_ + "\\Service\\PunchFetchSvc.exe\"");
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING, 30000))
        << "not started by setup; state " << service.State();
  }

  // The site changes its settings; a second setup over the running service keeps them.
  const std::string changed_settings = SiteSettings(world_.port(), 5);
  ASSERT_NE(changed_settings, site_settings);
  Write("dbcon.dll", changed_settings);
  ASSERT_TRUE(RunSetup("/COMPONENTS=" + AllComponents(), folder_));
  {
    SCOPED_TRACE("second install");
    EXPECT_EQ(ReadBytes(Path("dbcon.dll")), changed_settings)
        << "the changed dbcon.dll was replaced";
    // The service's own copy is the administrator's from the first setup on.
    EXPECT_EQ(ReadBytes(Path("Service\\dbcon.dll")), site_settings);
    Service service;
    ASSERT_TRUE(service.exists());
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING, 30000))
        << "not running after the second setup; state " << service.State();
  }

  ASSERT_TRUE(RunUninstaller(folder_));
  {
    SCOPED_TRACE("uninstall");
    EXPECT_FALSE(Service().exists()) << "the service is still registered";
    ExpectInstalled({});
    EXPECT_EQ(UninstallValue(L"DisplayName"), L"(none)") << "still in Apps and Features";
    EXPECT_FALSE(fs::exists(StartMenuFolder())) << "the Start-menu folder is left";
    if (built_.count("DocCamera")) {
      EXPECT_FALSE(RegisteredAsInprocServer(Installed("DocCamera")))
          << "the substitute camera control is still registered";
    }
    EXPECT_EQ(ReadBytes(Path("dbcon.dll")), changed_settings);
    EXPECT_EQ(ReadBytes(Path("Service\\dbcon.dll")), site_settings);
    EXPECT_EQ(ReadBytes(Path("Rec\\1-201206050758.dat")), "    10025\r\n");
  }
}

// A visible top-level window of the process, null when it has none (yet).
HWND VisibleWindowOf(DWORD process_id) {
  struct Search {
    DWORD process_id;
    HWND found;
  } search{process_id, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Started by hand on this Chinese system, setup speaks Chinese from its first page on: the
// component choice, pictured for a person to look at.
TEST_F(InstallerTest, ShowsTheComponentChoiceInChinese) {
  test_support::ChildProcess setup({test_support::WinePath(SETUP_PROGRAM_PATH)});
  HWND window = nullptr;
  ASSERT_TRUE(Eventually([&] { return (window = VisibleWindowOf(setup.id())) != nullptr; }, 30000))
      << "no setup window within 30 s";
  EXPECT_TRUE(Eventually(
      [&] { return test_support::FindChildByText(window, L"下一步(&N) >") != nullptr; }, 10000))
      << "no Chinese \"next\" button on the first page";
  EXPECT_TRUE(test_support::SaveWindowPicture(
      window, test_support::TestLogFolder() + "\\installer-components.bmp"));
}

// What a silent setup installs with and without /COMPONENTS.
struct Choice {
  const char* name;
  const char* options;
  // These components, or, when none is named, every one the build has but those left out.
  std::set<std::string> installed;
  std::set<std::string> left_out;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const Choice& c, std::ostream* out) {
  *out << c.name;
}

class ComponentChoiceTest : public InstallerTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(ComponentChoiceTest, InstallsExactlyTheChosenComponents) {
  const Choice& choice = GetParam();
  std::set<std::string> expected = choice.installed;
  if (expected.empty()) {
    for (const auto& entry : built_)
      if (!choice.left_out.count(entry.first)) expected.insert(entry.first);
  }
  // Nothing listens on port 1: a started service ends at once without disturbing anything.
  Write("dbcon.dll", SiteSettings(1, 0));
  ASSERT_TRUE(RunSetup(choice.options, folder_));
  ExpectInstalled(expected);
  EXPECT_EQ(Service().exists(), expected.count("PunchFetchSvc") == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Silent, ComponentChoiceTest,
    ::testing::Values(
        // The substitute camera control and the servers are off unless chosen.
        Choice{"Default", "", {}, {"DocCamera", "DataServer", "UpgradeServer"}},
        Choice{"TwoLibraries",
               "/COMPONENTS=SmsLink,TarnwickUpgradeLib",
               {"SmsLink", "TarnwickUpgradeLib"},
               {}},
        Choice{"TrayProgramWithoutService", "/COMPONENTS=PunchFetch", {"PunchFetch"}, {}}),
    test_support::CaseName());

// PunchFetch runs from the folder (a copy with bytes appended, which the loader ignores, stands for
// an older build): a second setup closes it through its window and replaces its program file, and
// the uninstaller closes it again before removing it.
TEST_F(InstallerTest, SetupAndUninstallerCloseTheRunningPunchFetch) {
  Write("dbcon.dll", SiteSettings(world_.port(), 0));
  ASSERT_TRUE(RunSetup("/COMPONENTS=PunchFetch", folder_));
  Write("PunchFetch.exe", ReadBytes(fs::path(Wide(built_.at("PunchFetch").file))) + "older build");
  const std::wstring caption = Wide(std::string(attendance::texts::kMainCaption));
  {
    test_support::ChildProcess punchfetch({folder_ + "\\PunchFetch.exe"});
    ASSERT_NE(test_support::WaitForWindow(punchfetch.id(), caption, 30000), nullptr)
        << "no PunchFetch";
    ASSERT_TRUE(RunSetup("/COMPONENTS=PunchFetch", folder_));
    EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(0)), std::optional<int>(0))
        << "running after the setup";
    ExpectInstalled({"PunchFetch"});
  }
  test_support::ChildProcess punchfetch({folder_ + "\\PunchFetch.exe"});
  ASSERT_NE(test_support::WaitForWindow(punchfetch.id(), caption, 30000), nullptr)
      << "no PunchFetch";
  ASSERT_TRUE(RunUninstaller(folder_));
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(0)), std::optional<int>(0))
      << "running after uninstall";
  EXPECT_FALSE(fs::exists(Path("PunchFetch.exe")));
}

// How Wine's debug channels print a wide string's backslashes.
std::string WineDebugPath(const std::string& path) {
  std::string text;
  for (const char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return text;
}

// The folders, below the setup's ("" for the folder itself), whose access lists the setup sets:
// those whose users may write there, and those protected from inheritance that users may only
// read and run.
struct Rights {
  const char* name;
  const char* components;
  std::set<std::string> modify;
  std::set<std::string> protected_folders;
};

void PrintTo(const Rights& r, std::ostream* out) {
  *out << r.name;
}

class UserRightsTest : public InstallerTest, public ::testing::WithParamInterface<Rights> {};

// The access lists the setup hands to the system, as SDDL, and the object type (SE_FILE_OBJECT)
// with the SECURITY_INFORMATION flags they are set with: an explicit modify entry for the local
// Users group joined to what the folder inherits, and a protected folder's own list.
constexpr char kUsersModify[] = "D:(A;OICI;0x1301bf;;;BU)";
constexpr char kModifyInformation[] = "1 536870916";
constexpr char kProtectedDescriptor[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
constexpr char kProtectedInformation[] = "1 -2147483644";

// One access list the setup handed to the system: the folder, what it set, and its descriptor.
struct AccessCall {
  std::string folder, information, descriptor;
};

// The calls on Wine's trace: each descriptor is parsed from its text just before it is set.
std::vector<AccessCall> AccessCalls(const std::string& trace) {
  std::vector<AccessCall> calls;
  const std::string parse_call = "ConvertStringSecurityDescriptorToSecurityDescriptorW L\"";
  const std::string set_call = "SetNamedSecurityInfoW L\"";
  std::string descriptor = "(none)";
  for (std::size_t at = 0; at < trace.size(); ++at) {
    if (trace.compare(at, parse_call.size(), parse_call) == 0) {
      const std::size_t start = at + parse_call.size();
      descriptor = trace.substr(start, trace.find('"', start) - start);
    } else if (trace.compare(at, set_call.size(), set_call) == 0) {
      const std::size_t start = at + set_call.size();
      const std::size_t end = trace.find("\" ", start);
      if (end == std::string::npos) break;
      const std::size_t fields_end = trace.find(' ', trace.find(' ', end + 2) + 1);
      calls.push_back({trace.substr(start, end - start),
                       trace.substr(end + 2, fields_end - end - 2), descriptor});
      descriptor = "(none)";
    }
  }
  return calls;
}

// The rights as the setup hands them to the system, on Wine's trace: Wine keeps no access control
// lists on files, so neither reading them back nor a run as an ordinary user could show them.
// A folder users write gets one explicit entry, Users (BU) with modify rights inherited below it,
// joined to what it inherits (UNPROTECTED_DACL_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
// 0x20000004). The service's folder inherits nothing (PROTECTED_DACL_SECURITY_INFORMATION |
// DACL_SECURITY_INFORMATION, 0x80000004): full control for the system and the administrators,
// read and run for Users. No folder holding the service or the camera substitute gets a Users
// grant.
TEST_P(UserRightsTest, GivesUsersModifyRightsOnExactlyTheFoldersItsProgramsWrite) {
  const Rights& rights = GetParam();
  Write("dbcon.dll", SiteSettings(1, 0));  // a started service ends at once
  const test_support::NativeRun run = test_support::RunNativeProgram(
      "/bin/sh", test_support::SharedFolder("installer-rights"),
      {"-c", "WINEDEBUG=trace+advapi,trace+security exec wine $0 /S /COMPONENTS=$1 /D=$2 2>&1",
       test_support::WinePath(SETUP_PROGRAM_PATH), rights.components, folder_});
  ASSERT_EQ(run.status, 0) << run.output;

  const auto traced = [&](const std::string& folder) {
    return WineDebugPath(folder.empty() ? folder_ : folder_ + "\\" + folder);
  };
  std::set<std::string> modify, protected_folders;
  for (const AccessCall& call : AccessCalls(run.output)) {
    if (call.descriptor == kUsersModify) {
      EXPECT_EQ(call.information, kModifyInformation)
          << call.folder << ": object type and what is set";
      modify.insert(call.folder);
    } else {
      EXPECT_EQ(call.descriptor, kProtectedDescriptor) << call.folder;
      EXPECT_EQ(call.information, kProtectedInformation) << call.folder << ": not set as protected";
      protected_folders.insert(call.folder);
    }
  }
  std::set<std::string> expected_modify, expected_protected;
  for (const std::string& folder : rights.modify) expected_modify.insert(traced(folder));
  for (const std::string& folder : rights.protected_folders)
    expected_protected.insert(traced(folder));
  EXPECT_EQ(modify, expected_modify);
  EXPECT_EQ(protected_folders, expected_protected);
  for (const std::string& granted : modify) {
    EXPECT_NE(granted.rfind(traced("Service"), 0), 0u) << granted << ": Users may change it";
  }
  for (const std::string& folder : rights.modify)
    EXPECT_TRUE(fs::is_directory(Path(folder.empty() ? "." : folder))) << folder;
  for (const std::string& folder : rights.protected_folders)
    EXPECT_TRUE(fs::is_directory(Path(folder))) << folder;
}

INSTANTIATE_TEST_SUITE_P(
    Silent, UserRightsTest,
    ::testing::Values(Rights{"TrayProgram", "PunchFetch", {"Rec"}, {}},
                      // The service runs as the system: users read its folder, nothing more.
                      Rights{"Service", "PunchFetchSvc", {}, {"Service"}},
                      // Registered for every user, the substitute runs in their programs.
                      Rights{"CameraSubstitute", "DocCamera", {}, {"Service"}},
                      // DocSnap (DocSnap\, SysPar.ini), CamSnap (Capture.bmp) and TarnwickUpgrade
                      // (any file) create files in the folder itself.
                      Rights{"DocSnap", "DocSnap", {""}, {}},
                      Rights{"CamSnap", "CamSnap", {""}, {}},
                      Rights{"TarnwickUpgrade", "TarnwickUpgrade", {""}, {}},
                      Rights{"Libraries", "SmsLink,TarnwickUpgradeLib", {}, {}},
                      // The folder users write holds the service's folder, which inherits nothing.
                      Rights{"Everything",
                             "PunchFetch,PunchFetchSvc,DocSnap,DocCamera,CamSnap,TarnwickUpgrade",
                             {"", "Rec"},
                             {"Service"}}),
    test_support::CaseName());

// The Unix path of a path on Wine's Z: drive.
std::string UnixPath(std::string wine_path) {
  wine_path.erase(0, 2);
  std::replace(wine_path.begin(), wine_path.end(), '\\', '/');
  return wine_path;
}

// A one-machine site: the silent setup with the tray program, both servers and the demo database
// puts the servers into their protected folder, registers them under the local service account
// with their settings, starts them, and writes the tray program's dbcon.dll for the local
// dataserver with its new password; a download goes through it. A second setup keeps the site's
// settings; the uninstaller stops and removes both services and keeps the data. The access lists
// show on Wine's trace, as above.
TEST_F(InstallerTest, ServersOfAOneMachineSiteServeADownloadAndAreRemoved) {
  ASSERT_TRUE(built_.count("DataServer") && built_.count("UpgradeServer"))
      << "the build has no servers";
  const test_support::SharedFolder work("installer-servers");
  const test_support::NativeRun setup = test_support::RunNativeProgram(
      "/bin/sh", work,
      {"-c",
       "WINEDEBUG=trace+advapi,trace+security exec wine $0 /S /COMPONENTS=$1 /DEMODB /D=$2 2>&1",
       test_support::WinePath(SETUP_PROGRAM_PATH), "PunchFetch,DataServer,UpgradeServer", folder_});
  ASSERT_EQ(setup.status, 0) << setup.output.substr(0, 4000);
  const auto traced = [&](const std::string& text) {
    return setup.output.find(text) != std::string::npos;
  };
  const std::vector<AccessCall> calls = AccessCalls(setup.output);
  const auto set = [&](const std::string& folder, const std::string& information,
                       const std::string& descriptor) {
    return std::any_of(calls.begin(), calls.end(), [&](const AccessCall& call) {
      return call.folder == WineDebugPath(folder_ + "\\" + folder) &&
             call.information == information && call.descriptor == descriptor;
    });
  };
  EXPECT_TRUE(set("Servers", kProtectedInformation, kProtectedDescriptor))
      << "the servers' folder is not protected from what it inherits";
  EXPECT_TRUE(set("Servers\\Data", kModifyInformation, "D:(A;OICI;0x1301bf;;;LS)"))
      << "the service may not write its data";
  for (const AccessCall& call : calls) {
    EXPECT_FALSE(call.descriptor == kUsersModify &&
                 call.folder.rfind(WineDebugPath(folder_ + "\\Servers"), 0) == 0)
        << call.folder << ": Users may change it";
  }
  EXPECT_TRUE(traced("D:P(A;;FA;;;BA)(A;;FR;;;LS)")) << "the password file's access list";
  ExpectInstalled({"PunchFetch", "DataServer", "UpgradeServer"});

  for (const auto& [name, program] : {std::pair{kDataService, "dataserver.exe"},
                                      std::pair{kUpgradeService, "upgrade-server.exe"}}) {
    SCOPED_TRACE(Narrow(name));
    Service service(name);
    ASSERT_TRUE(service.exists());
    const QUERY_SERVICE_CONFIGW* config = service.Config();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Narrow(config->lpBinaryPathName), "\"" + folder_ + "\\Servers\\" + program + "\"");
    EXPECT_EQ(Narrow(config->lpServiceStartName), "NT AUTHORITY\\LocalService");
    EXPECT_TRUE(service.WaitFor(SERVICE_RUNNING, 30000)) << "state " << service.State();
  }
  const std::string data = folder_ + "\\Servers\\Data\\";
  EXPECT_EQ(Parameter(kDataService, L"db"), data + "hrm.db");
  EXPECT_EQ(Parameter(kDataService, L"password-file"), data + "dataserver.password");
  EXPECT_EQ(Parameter(kUpgradeService, L"root"), folder_ + "\\Servers\\Upgrades");
  ASSERT_TRUE(fs::exists(Path("dbcon.dll"))) << "no dbcon.dll for the local dataserver";

  // Device 2 of the demo database due now at a terminal served by the native terminal-sim.
  const test_support::SharedFolder terminal("installer-terminal");
  terminal.Write("office.ini",
                 "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                 "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n"
                 "10025 2012-06-05 07:58:13\n10026 2012-06-05 07:59:01\n");
  const test_support::NativeServer sim(
      *test_support::NativeProgram("sim/terminal/terminal-sim"), terminal,
      test_support::NativeServer::Arguments{
          {"serve", "--listen", "127.0.0.1:0", terminal.unix_path() + "/office.ini"}});
  const std::string db = UnixPath(data + "hrm.db");
  const auto sql = [&](const std::string& statement) {
    return test_support::RunNativeProgram("/usr/bin/sqlite3", work,
                                          {"-cmd", ".timeout 10000", db, statement});
  };
  ASSERT_EQ(sql("update TIMMAC set MAC007 = ''; update TIMMAC set MAC012 = '2', "
                "MAC013 = '127.0.0.1', MAC010 = " +
                std::to_string(sim.port()) +
                ", MAC007 = strftime('%H:%M', 'now', 'localtime') || ',' || "
                "strftime('%H:%M', 'now', 'localtime', '+1 minute') where MAC001 = 2")
                .status,
            0);
  const std::optional<std::string> punchfetchsvc =
      test_support::NativeProgram("punchfetchsvc/punchfetchsvc");
  ASSERT_TRUE(punchfetchsvc) << "no native punchfetchsvc";
  const test_support::NativeRun download = test_support::RunNativeProgram(
      *punchfetchsvc, work, {"--foreground", "--once", "--program-folder", UnixPath(folder_)});
  EXPECT_EQ(download.status, 0) << download.output;
  EXPECT_NE(download.output.find("机器2的数据下载完成,共2..."), std::string::npos)
      << download.output;
  EXPECT_EQ(sql("select count(*) from TIMCDA where CDA005 = 2").output, "2\n");

  // A second setup over the running servers keeps the site's settings and the password.
  const DWORD idle_seconds = 600;
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ParametersKey(kDataService).c_str(),
                            L"idle-seconds", REG_DWORD, &idle_seconds, sizeof idle_seconds),
            ERROR_SUCCESS);
  const std::string password = ReadBytes(Path("Servers\\Data\\dataserver.password"));
  ASSERT_TRUE(RunSetup("/COMPONENTS=PunchFetch,DataServer,UpgradeServer", folder_));
  {
    SCOPED_TRACE("second setup");
    DWORD kept = 0;
    DWORD size = sizeof kept;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, ParametersKey(kDataService).c_str(), L"idle-seconds",
                           RRF_RT_REG_DWORD, nullptr, &kept, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(kept, idle_seconds);
    EXPECT_EQ(Parameter(kDataService, L"db"), data + "hrm.db");
    EXPECT_EQ(ReadBytes(Path("Servers\\Data\\dataserver.password")), password);
    EXPECT_TRUE(Service(kDataService).WaitFor(SERVICE_RUNNING, 30000));
    EXPECT_TRUE(Service(kUpgradeService).WaitFor(SERVICE_RUNNING, 30000));
  }

  ASSERT_TRUE(RunUninstaller(folder_));
  EXPECT_FALSE(Service(kDataService).exists()) << "HrmDataServer is still registered";
  EXPECT_FALSE(Service(kUpgradeService).exists()) << "HrmUpgradeServer is still registered";
  ExpectInstalled({});
  EXPECT_TRUE(fs::exists(Path("Servers\\Data\\hrm.db"))) << "the site's database went";
}

}  // namespace

// Every case needs the dataserver of the native build.
const test_support::WineTestNeeds test_support::kWineTestNeeds{"dataserver/dataserver",
                                                               "the dataserver"};
