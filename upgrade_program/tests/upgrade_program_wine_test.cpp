// TarnwickUpgrade.exe under Wine against the native upgrade server serving a real folder: the
// automatic run with AutoRunApps, the window's list and button driven with messages, the server
// down, and the start without any settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/control_probe.h"
#include "tests/e2e/windows_program.h"
#include "tests/e2e/wine_native_server.h"
#include "tests/support/eventually.h"
#include "upgrade/md5.h"

namespace {

namespace fs = std::filesystem;
using e2e::NativeServer;
using e2e::SharedFolder;
using e2e::StartedProgram;
using test_support::Eventually;

const std::wstring kCaption = L"升级 测试";

std::string Md5Of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string content = bytes.str();
  upgrade::Md5 md5;
  md5.Update(content.data(), content.size());
  return upgrade::ToHex(md5.Final());
}

// A top-level window of the process with this class, visible or not.
HWND ProcessWindow(DWORD process_id, const wchar_t* window_class) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, window_class, nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) return window;
  }
  return nullptr;
}

class UpgradeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = (app_.path() / "TarnwickUpgrade.exe").string();
    ASSERT_TRUE(CopyFileA(e2e::WinePath(TARNWICK_UPGRADE_PATH).c_str(), program_.c_str(), FALSE));
    served_.Write("a.txt", "alpha");
    served_.Write("Sub/b.dat", std::string(40000, 'b'));
  }

  // The program's options for the server on `port`.
  static std::vector<std::string> ServerOptions(uint16_t port) {
    return {"-ServerHost=127.0.0.1", "-ServerPort=" + std::to_string(port), "-AppName=升级 测试"};
  }

  // A copy of the marker program at the relative name in the program folder.
  void InstallMarker(const std::string& name) {
    const fs::path copy = (app_.path() / name).make_preferred();
    fs::create_directories(copy.parent_path());
    ASSERT_TRUE(
        CopyFileA(e2e::WinePath(AUTO_RUN_MARKER_PATH).c_str(), copy.string().c_str(), FALSE));
  }
  bool MarkerRan(const std::string& name, DWORD milliseconds) {
    const fs::path marker = (app_.path() / (name + ".ran")).make_preferred();
    return Eventually([&] { return fs::exists(marker); }, milliseconds);
  }

  void ExpectServedFilesInPlace() {
    for (const char* name : {"a.txt", "Sub\\b.dat"}) {
      EXPECT_EQ(Md5Of(app_.path() / name), Md5Of(served_.path() / name)) << name;
    }
  }

  SharedFolder work_{"work"};
  SharedFolder served_{"served"};
  SharedFolder app_{"app"};
  std::string program_;
};

TEST_F(UpgradeProgramTest, AutomaticRunUpdatesStartsAutoRunAppsAndEnds) {
  NativeServer server(*e2e::NativeServerProgram(), work_, served_.unix_path());
  app_.Write("a.txt", "old alpha");
  app_.Write("TarnwickUpgrade.exe.bak", "the previous program");
  InstallMarker("Tools\\marker.exe");
  InstallMarker("second.exe");
  std::vector<std::string> options = ServerOptions(server.port());
  options.insert(options.end(), {"-AutoUpgrade=true", "-AutoExit=TRUE",
                                 "-AutoRunApps=Tools\\marker.exe|second.exe"});
  StartedProgram upgrade(program_, options);
  ASSERT_TRUE(upgrade.WaitForExit(60000)) << "the program did not end by itself within a minute";
  ExpectServedFilesInPlace();
  EXPECT_FALSE(fs::exists(app_.path() / "TarnwickUpgrade.exe.bak"));
  EXPECT_TRUE(MarkerRan("Tools\\marker.exe", 20000)) << "Tools\\marker.exe was not started";
  EXPECT_TRUE(MarkerRan("second.exe", 20000)) << "second.exe was not started";
}

TEST_F(UpgradeProgramTest, ListedFilesWaitForTheButtonThenUpdateRowByRow) {
  NativeServer server(*e2e::NativeServerProgram(), work_, served_.unix_path());
  InstallMarker("marker.exe");
  std::vector<std::string> options = ServerOptions(server.port());
  options.push_back("-AutoRunApps=marker.exe");
  StartedProgram upgrade(program_, options);
  const HWND window = e2e::WaitForWindow(upgrade.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr) << "no window captioned 升级 测试 within 30 s";
  ASSERT_TRUE(Eventually([&] { return IsWindowVisible(window) != FALSE; }, 5000));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 429);
  EXPECT_EQ(client.bottom, 242);
  const HWND list = e2e::FindChildByClass(window, L"SysListView32");
  const HWND bar = e2e::FindChildByClass(window, L"msctls_progress32");
  const HWND button = e2e::FindChildByText(window, L"开始更新");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_NE(e2e::FindChildByText(window, L"检测到2项更新."), nullptr) << "lbInfo";
  ASSERT_EQ(e2e::RowCount(list), 2);
  // In the server's list order (byte order of the names).
  const std::wstring rows[2][3] = {{L"Sub\\b.dat", L"39 KB", L"等待更新"},
                                   {L"a.txt", L"1 KB", L"等待更新"}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(e2e::CellText(list, row, column), rows[row][column]) << row << "," << column;
    }
  }
  EXPECT_TRUE(IsWindowEnabled(button));
  // Changed controls are drawn by a repaint timer, which makes them visible again.
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(list) != FALSE; }, 5000)) << "list not drawn";
  EXPECT_TRUE(e2e::SaveWindowPicture(window, e2e::TestLogFolder() + "\\tarnwick-upgrade.bmp"));

  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  ASSERT_TRUE(Eventually([&] { return e2e::WindowText(button) == L"关闭"; }, 60000))
      << "the button never turned into 关闭";
  EXPECT_TRUE(IsWindowEnabled(button));
  for (int row = 0; row < 2; ++row) EXPECT_EQ(e2e::CellText(list, row, 2), L"更新完成") << row;
  EXPECT_EQ(e2e::ProgressPosition(bar), 100);
  EXPECT_NE(e2e::FindChildByText(window, L"更新完成"), nullptr) << "lbInfo";
  ExpectServedFilesInPlace();
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(list) && IsWindowVisible(bar); }, 5000))
      << "list and progress bar not drawn";
  EXPECT_TRUE(e2e::SaveWindowPicture(window, e2e::TestLogFolder() + "\\tarnwick-upgrade-done.bmp"));

  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  ASSERT_TRUE(upgrade.WaitForExit(20000)) << "关闭 did not end the program";
  EXPECT_TRUE(MarkerRan("marker.exe", 20000)) << "AutoRunApps after a successful run";
}

TEST_F(UpgradeProgramTest, ServerDownShowsTheReasonAndClosesWithoutAutoRunApps) {
  uint16_t port = 0;
  {
    NativeServer server(*e2e::NativeServerProgram(), work_, served_.unix_path());
    port = server.port();
  }
  InstallMarker("marker.exe");
  std::vector<std::string> options = ServerOptions(port);
  options.push_back("-AutoRunApps=marker.exe");
  StartedProgram upgrade(program_, options);
  const HWND window = e2e::WaitForWindow(upgrade.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr) << "no window captioned 升级 测试 within 30 s";
  const std::wstring reason = L"连接到服务器失败 127.0.0.1:" + std::to_wstring(port) + L".";
  EXPECT_TRUE(Eventually([&] { return e2e::FindChildByText(window, reason) != nullptr; }, 5000))
      << "lbInfo without the connection failure";
  const HWND button = e2e::FindChildByText(window, L"关闭");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(IsWindowEnabled(button));
  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  ASSERT_TRUE(upgrade.WaitForExit(20000)) << "关闭 did not end the program";
  EXPECT_FALSE(MarkerRan("marker.exe", 1000)) << "AutoRunApps started after a failed check";
}

TEST_F(UpgradeProgramTest, NoArgumentsAndNoSettingsFileShowsTheBoxAndNoWindow) {
  StartedProgram upgrade(program_, {});
  const HWND box = e2e::WaitForWindow(upgrade.id(), L"错误:", 30000);
  ASSERT_NE(box, nullptr) << "no box captioned 错误: within 30 s";
  EXPECT_NE(e2e::FindChildByText(box, L"配置文件'TarnwickUpgrade.ini没有找到!'"), nullptr);
  EXPECT_EQ(ProcessWindow(upgrade.id(), L"TMainForm"), nullptr) << "a main window was created";
  ASSERT_TRUE(PostMessageW(box, WM_COMMAND, IDOK, 0));
  EXPECT_TRUE(upgrade.WaitForExit(20000)) << "the program did not end after the box";
}

}  // namespace

int main(int argc, char** argv) {
  if (!e2e::NativeServerProgram()) {
    std::puts("skipped: HRM_NATIVE_BUILD does not name a native build with the upgrade server");
    return 77;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // nothing lost if Wine ends us abruptly
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
