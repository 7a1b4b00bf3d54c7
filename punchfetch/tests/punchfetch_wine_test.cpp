// PunchFetch.exe under Wine: its window, tray icon and menu driven with messages, a manual download
// through the registered substitute terminal SDK into the native dataserver, and its start against
// a server that is down.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/program_windows.h"
#include "tests/support/windows_waits.h"
#include "tests/support/wine_native_server.h"
#include "tests/support/wine_test_main.h"

namespace {

namespace fs = std::filesystem;
using test_support::DownloadWorld;
using test_support::Eventually;

const std::wstring kCaption = L"Veltro考勤设备自动下载系统";
const std::wstring kTrayHint = L"Veltro软件考勤自动下载程序";
// What the tray icon sends its mouse actions to the window as (the window's contract with its
// icon; Wine's notification area does not pass on mouse messages posted to it).
constexpr UINT kTrayMessage = WM_APP + 1;

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A top-level window of the process with this class (the popup menu is "#32768").
HWND FindProcessWindow(DWORD process_id, const wchar_t* window_class) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, window_class, nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

// The icon in Wine's own notification area (shown when the X display has none), a window of
// Explorer.
int TrayIconCount() {
  const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  int count = 0;
  for (HWND icon = nullptr;
       tray != nullptr &&
       (icon = FindWindowExW(tray, icon, L"__winex11_tray_icon", nullptr)) != nullptr;) {
    ++count;
  }
  return count;
}

HWND TrayIconWindow() {
  const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return tray == nullptr ? nullptr : FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

// The text of a visible tooltip of that process, empty when none shows.
std::wstring ShownTooltip(HWND owner_of_process) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(owner_of_process, &process_id);
  const HWND tip = FindProcessWindow(process_id, L"tooltips_class32");
  return tip == nullptr ? std::wstring() : test_support::WindowText(tip);
}

class PunchFetchTest : public ::testing::Test {
 protected:
  PunchFetchTest()
      : world_(*DownloadWorld::Dataserver(), "punchfetch"),
        sdk_(test_support::WinePath(TERMINAL_SDK_SUBSTITUTE_PATH)) {}

  void SetUp() override {
    ASSERT_TRUE(sdk_.registered());
    // The substitute runs inside the program, which inherits this.
    SetEnvironmentVariableA("HRM_TERMINAL_FOLDER", world_.TerminalFolder().c_str());
    program_ = world_.Install(test_support::WinePath(PUNCHFETCH_PATH));
    const std::string relay_hub = world_.ProgramFolder() + "RelayHub.exe";
    ASSERT_TRUE(
        CopyFileA(test_support::WinePath(RELAY_HUB_STUB_PATH).c_str(), relay_hub.c_str(), FALSE));
  }
  void TearDown() override { SetEnvironmentVariableW(L"HRM_TERMINAL_FOLDER", nullptr); }

  bool RelayHubStarted() const {
    return fs::exists(fs::path(world_.ProgramFolder() + "RelayHub.started"));
  }

  DownloadWorld world_;
  test_support::RegisteredComServer sdk_;
  std::string program_;
};

TEST_F(PunchFetchTest, ManualDownloadThroughTheSdkThenTrayAndClose) {
  world_.WriteTerminal("office.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                       "[terminal]\nmachine = 2\nenrolment = text\n[punches]\n"
                       "10025 2012-06-05 07:58:13\n"
                       "10026 2012-06-05 07:59:01\n"
                       "123456789012 2012-06-05 08:00:02\n");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());
  test_support::ChildProcess punchfetch({program_});

  const HWND window = test_support::WaitForWindow(punchfetch.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr) << "no window captioned "
                             << "Veltro考勤设备自动下载系统";
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(window) != FALSE; }, 5000));
  EXPECT_NE(test_support::FindChildByText(window, kCaption), nullptr) << "the title label";
  const HWND down = test_support::FindChildByText(window, L"手动下载");
  const HWND exit = test_support::FindChildByText(window, L"退出");
  const HWND memo = test_support::FindChildByClass(window, L"Edit");
  ASSERT_NE(down, nullptr);
  ASSERT_NE(exit, nullptr);
  ASSERT_NE(memo, nullptr);
  RECT frame;
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.right - frame.left, 672);
  EXPECT_EQ(frame.bottom - frame.top, 428);
  // Nothing runs before the timer's 51 seconds unless the button is pressed.
  EXPECT_EQ(test_support::WindowText(memo), L"");
  EXPECT_TRUE(IsWindowEnabled(down));

  // Pressed: disabled while the cycle runs, enabled again after it.
  ASSERT_TRUE(PostMessageW(down, BM_CLICK, 0, 0));
  EXPECT_TRUE(Eventually([&] { return !IsWindowEnabled(down); }, 10000)) << "never disabled";
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(down) != FALSE; }, 60000));

  const std::vector<std::wstring> log = Lines(test_support::WindowText(memo));
  ASSERT_EQ(log.size(), 4u) << test_support::WindowText(memo).size();
  EXPECT_TRUE(EndsWith(log[0], L" 开始下载机器2的数据..."));
  EXPECT_TRUE(EndsWith(log[1], L" 机器2的数据下载完成,共3"));
  EXPECT_TRUE(EndsWith(log[2], L" 开始处理计算考勤数据..."));
  EXPECT_TRUE(EndsWith(log[3], L" 处理计算考勤数据结束..."));

  EXPECT_EQ(world_.Rows("select Cardno, CDA002, CDA005 from TIMCDA order by CDA002"),
            (std::vector<std::vector<std::string>>{{"10025", "2012-06-05 07:58:13", "2"},
                                                   {"10026", "2012-06-05 07:59:01", "2"},
                                                   {"123456789012", "2012-06-05 08:00:02", "2"}}));
  const auto syslog = world_.Rows("select LOG004, LOG005 from SYSLOG");
  ASSERT_EQ(syslog.size(), 1u);
  EXPECT_NE(syslog[0][0].find(",设备2设备记录数据,共3条,正确3条,错误0条"), std::string::npos)
      << syslog[0][0];
  EXPECT_EQ(syslog[0][1], "11040");
  const auto copies = world_.TextCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].first.substr(0, 2), "2-");
  EXPECT_EQ(copies[0].second,
            "    10025\t2012-06-05 07:58:13\t2\r\n"
            "    10026\t2012-06-05 07:59:01\t2\r\n"
            "123456789012\t2012-06-05 08:00:02\t2\r\n");

  EXPECT_TRUE(test_support::SaveWindowPicture(
      window, test_support::TestLogFolder() + "\\punchfetch-window.bmp"));

  // The tray icon, its hint shown while the mouse rests on it.
  const HWND icon = TrayIconWindow();
  ASSERT_NE(icon, nullptr) << "no tray icon";
  RECT place;
  GetWindowRect(icon, &place);
  SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  EXPECT_TRUE(Eventually([&] { return ShownTooltip(icon) == kTrayHint; }, 10000))
      << "the tray hint did not show";

  // A restarted Explorer announces itself: the icon is put back, once.
  test_support::SendToWindow(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                             "PunchFetch's window to TaskbarCreated");
  EXPECT_TRUE(Eventually([] { return TrayIconCount() == 1 && TrayIconWindow() != nullptr; }, 5000));
  const HWND icon_again = TrayIconWindow();

  // Minimizing leaves only the tray icon; its double-click brings the window back.
  test_support::SendToWindow(window, WM_SYSCOMMAND, SC_MINIMIZE, 0,
                             "PunchFetch's window to SC_MINIMIZE");
  EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(window); }, 5000)) << "not hidden";
  EXPECT_EQ(TrayIconWindow(), icon_again);
  PostMessageW(window, kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(window) && !IsIconic(window); }, 5000))
      << "not restored";

  // Releasing the right button opens popMore; its last item, 退出, ends the program.
  PostMessageW(window, kTrayMessage, 1, WM_RBUTTONUP);
  HWND menu = nullptr;
  ASSERT_TRUE(
      Eventually([&] { return (menu = FindProcessWindow(punchfetch.id(), L"#32768")); }, 5000))
      << "no popup menu";
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(15000)), std::optional<int>(0));
  EXPECT_TRUE(Eventually([] { return TrayIconWindow() == nullptr; }, 5000)) << "icon left behind";
}

// Closing while a cycle runs (its waits handle the close) ends the program only after the cycle:
// the punches, the device's SYSLOG row and the text copy are all there.
TEST_F(PunchFetchTest, CloseDuringACycleEndsTheProgramAfterIt) {
  world_.WriteTerminal("office.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                       "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n"
                       "10025 2012-06-05 07:58:13\n");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());
  test_support::ChildProcess punchfetch({program_});
  const HWND window = test_support::WaitForWindow(punchfetch.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr);
  // In this order in the window's queue: the click starts the cycle, the close arrives in it.
  PostMessageW(test_support::FindChildByText(window, L"手动下载"), BM_CLICK, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(30000)), std::optional<int>(0));
  EXPECT_EQ(world_.Rows("select Cardno from TIMCDA"),
            (std::vector<std::vector<std::string>>{{"10025"}}));
  EXPECT_EQ(world_.Rows("select count(*) from SYSLOG"),
            (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(world_.TextCopies().size(), 1u);
}

// Without the terminal SDK's control the log box says so once at start, naming the control's
// class and the error; the cycles still run, and each due terminal's link fails.
TEST_F(PunchFetchTest, MissingControlIsReportedOnceAndTheCyclesGoOn) {
  sdk_.Unregister();
  world_.WriteTerminal("office.ini",
                       "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n"
                       "[terminal]\nmachine = 2\n[punches]\n10025 2012-06-05 07:58:13\n");
  world_.MakeDue(2);
  world_.WriteSettings(world_.port());
  test_support::ChildProcess punchfetch({program_});
  const HWND window = test_support::WaitForWindow(punchfetch.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr);
  const HWND memo = test_support::FindChildByClass(window, L"Edit");
  const HWND down = test_support::FindChildByText(window, L"手动下载");
  ASSERT_NE(memo, nullptr);
  ASSERT_NE(down, nullptr);
  const std::wstring missing =
      L" 考勤设备控件无法创建:CZKEM {00853A19-BD51-419B-9269-2DABE57EB61F},错误码 0x80040154";
  // The window exists before the start-up check, the report comes after it: why the control is
  // missing, then what reaches the TCP/IP terminals instead.
  ASSERT_TRUE(Eventually([&] { return Lines(test_support::WindowText(memo)).size() >= 2; }, 10000))
      << "no report";
  const std::vector<std::wstring> start = Lines(test_support::WindowText(memo));
  ASSERT_EQ(start.size(), 2u);
  EXPECT_TRUE(EndsWith(start[0], missing));
  EXPECT_TRUE(EndsWith(start[1], L" 考勤机SDK控件无法创建,TCP/IP考勤机改用网络协议连接"));

  // Nothing answers on the terminal's port: its download fails as a failed link does.
  ASSERT_TRUE(PostMessageW(down, BM_CLICK, 0, 0));
  ASSERT_TRUE(Eventually(
      [&] {
        return EndsWith(Lines(test_support::WindowText(memo)).back(),
                        L" 机器2的数据下载时连接失败...");
      },
      30000))
      << "the cycle did not log the failed link";
  EXPECT_EQ(world_.Rows("select count(*) from TIMCDA"),
            (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_TRUE(test_support::SaveWindowPicture(
      window, test_support::TestLogFolder() + "\\punchfetch-missing-control.bmp"));
  PostMessageW(test_support::FindChildByText(window, L"退出"), BM_CLICK, 0, 0);
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(15000)), std::optional<int>(0));
}

TEST_F(PunchFetchTest, ExitButtonEndsTheProgram) {
  world_.WriteSettings(world_.port());
  test_support::ChildProcess punchfetch({program_});
  const HWND window = test_support::WaitForWindow(punchfetch.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr);
  PostMessageW(test_support::FindChildByText(window, L"退出"), BM_CLICK, 0, 0);
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(15000)), std::optional<int>(0));
  EXPECT_FALSE(RelayHubStarted());
}

// A start that cannot use the database: the message box captioned 系统提示 with the data module's
// text, no window shown, RelayHub.exe started where that helps, the end of the program.
struct FailedStart {
  const char* name;
  bool server_down;           // else dbcon.dll is too short to be read
  const wchar_t* text_start;  // the message's beginning
  bool relay_hub;
};

// A failed case is named in the output by its name, not by its bytes.
void PrintTo(const FailedStart& c, std::ostream* out) {
  *out << c.name;
}

class FailedStartTest : public PunchFetchTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, TellsTheUserAndEnds) {
  const FailedStart& failure = GetParam();
  if (failure.server_down) {
    const std::uint16_t port = world_.port();
    world_.StopServer();
    world_.WriteSettings(port);
  } else {
    std::ofstream(fs::path(world_.ProgramFolder() + "dbcon.dll"), std::ios::binary) << "short";
  }
  test_support::ChildProcess punchfetch({program_});
  const HWND box = test_support::WaitForWindow(punchfetch.id(), L"系统提示", 30000);
  ASSERT_NE(box, nullptr) << "no message box";
  const std::vector<HWND> texts = test_support::ChildWindows(box);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](HWND text) {
    return test_support::WindowText(text).starts_with(failure.text_start);
  })) << "no text beginning as expected";
  const HWND window = test_support::WaitForWindow(punchfetch.id(), kCaption, 0);
  EXPECT_FALSE(window != nullptr && IsWindowVisible(window)) << "the window was shown";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(punchfetch.WaitForExit(std::chrono::milliseconds(15000)), std::optional<int>(0));
  if (failure.relay_hub) {
    EXPECT_TRUE(Eventually([&] { return RelayHubStarted(); }, 10000));
  } else {
    Sleep(1000);  // a start would have left its file by now
    EXPECT_FALSE(RelayHubStarted());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, FailedStartTest,
    ::testing::Values(
        FailedStart{"ServerDown", true,
                    L"系统连接服务端出错:\n\r请检查是否超过最大在线数或参数配置有误！", true},
        FailedStart{"SettingsUnusable", false, L"连接参数文件无法使用:", false}),
    test_support::CaseName());

}  // namespace

// Every case needs the dataserver of the native build.
const test_support::WineTestNeeds test_support::kWineTestNeeds{"dataserver/dataserver",
                                                               "the dataserver"};
