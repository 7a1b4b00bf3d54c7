// TarnwickUpgrade.exe under Wine against the native upgrade server serving a real folder: the
// automatic run with AutoRunApps, the window's list and button driven with messages, the server
// down, the start without any settings; and with the site's key in its ini, hostile servers.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "tests/support/child_process.h"
#include "tests/support/control_probe.h"
#include "tests/support/eventually.h"
#include "tests/support/program_windows.h"
#include "tests/support/wine_native_server.h"
#include "tests/support/wine_test_main.h"
#include "upgrade/signature.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade/tests/raw_peer.h"
#include "upgrade/tests/signed_peer.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::Eventually;
using test_support::NativeServer;
using test_support::SharedFolder;
using upgrade::testing::Md5Of;

// Runs the real program as a child process in a folder of its own and watches it from outside:
// windows are found by caption, controls by class or text, and clicks are posted as messages. The
// results are read from the files in the program folder, where a started marker program leaves a
// ".ran" file. Since everything happens in other processes, expected states are mostly polled with
// a time limit. The second fixture builds on the first, moves the settings from the command line
// to an ini with a public key, and puts start, wait and close into one helper.
const std::wstring kCaption = L"升级 测试";

// A top-level window of the process with this class, visible or not.
HWND ProcessWindow(DWORD process_id, const wchar_t* window_class) {
  HWND window = nullptr;
  // Each round continues behind the window found last, beginning with the first top-level one.
  // Windows of the same class that belong to other processes are passed over.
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
    // The program updates the folder it lies in, so each test gives it a copy in a folder of its
    // own. A failure here is fatal and keeps the test body from running.
    ASSERT_TRUE(
        CopyFileA(test_support::WinePath(TARNWICK_UPGRADE_PATH).c_str(), program_.c_str(), FALSE));
    served_.Write("a.txt", "alpha");
    served_.Write("Sub/b.dat", std::string(40000, 'b'));
  }

  // The program with its options for the server on `port`.
  std::vector<std::string> ServerCommand(uint16_t port) const {
    // The host and port lead to the local server; the name becomes the window caption, which has
    // to equal kCaption or WaitForWindow would not find the window.
    return {program_, "-ServerHost=127.0.0.1", "-ServerPort=" + std::to_string(port),
            "-AppName=升级 测试"};
  }

  // A copy of the marker program at the relative name in the program folder.
  void InstallMarker(const std::string& name) {
    // A name may contain a subfolder, such as Tools\marker.exe, which is created before the copy.
    const fs::path copy = (app_.path() / name).make_preferred();
    fs::create_directories(copy.parent_path());
    ASSERT_TRUE(CopyFileA(test_support::WinePath(AUTO_RUN_MARKER_PATH).c_str(),
                          copy.string().c_str(), FALSE));
  }
  // The marker program names its file after its own path, so second.exe leaves second.exe.ran.
  // When the marker is expected to be missing, the call takes the whole time given.
  bool MarkerRan(const std::string& name, DWORD milliseconds) {
    const fs::path marker = (app_.path() / (name + ".ran")).make_preferred();
    return Eventually([&] { return fs::exists(marker); }, milliseconds);
  }

  void ExpectServedFilesInPlace() {
    for (const char* name : {"a.txt", "Sub\\b.dat"}) {
      // Digests are compared instead of contents, so a mismatch prints two short texts and not
      // 40000 bytes.
      EXPECT_EQ(Md5Of(app_.Read(name)), Md5Of(served_.Read(name))) << name;
    }
  }

  SharedFolder work_{"work"};
  SharedFolder served_{"served"};
  SharedFolder app_{"app"};
  std::string program_;
};

TEST_F(UpgradeProgramTest, AutomaticRunUpdatesStartsAutoRunAppsAndEnds) {
  NativeServer server(*test_support::NativeServerProgram(), work_, served_.unix_path());
  app_.Write("a.txt", "old alpha");
  // Left as if by an earlier update; the program has to delete it by the time it ends.
  app_.Write("TarnwickUpgrade.exe.bak", "the previous program");
  InstallMarker("Tools\\marker.exe");
  InstallMarker("second.exe");
  std::vector<std::string> command = ServerCommand(server.port());
  command.insert(command.end(), {"-AutoUpgrade=true", "-AutoExit=TRUE",
                                 "-AutoRunApps=Tools\\marker.exe|second.exe"});
  ChildProcess upgrade(command);
  // Nothing is clicked in this test: AutoUpgrade starts the run and AutoExit ends the program, so
  // a run that fails shows up here as a timeout.
  ASSERT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(60000)))
      << "the program did not end by itself within a minute";
  ExpectServedFilesInPlace();
  EXPECT_FALSE(fs::exists(app_.path() / "TarnwickUpgrade.exe.bak"));
  // The started programs run on their own and may write their files after the upgrade program has
  // ended, hence the waiting.
  EXPECT_TRUE(MarkerRan("Tools\\marker.exe", 20000)) << "Tools\\marker.exe was not started";
  EXPECT_TRUE(MarkerRan("second.exe", 20000)) << "second.exe was not started";
}

TEST_F(UpgradeProgramTest, ListedFilesWaitForTheButtonThenUpdateRowByRow) {
  NativeServer server(*test_support::NativeServerProgram(), work_, served_.unix_path());
  InstallMarker("marker.exe");
  std::vector<std::string> command = ServerCommand(server.port());
  command.push_back("-AutoRunApps=marker.exe");
  ChildProcess upgrade(command);
  const HWND window = test_support::WaitForWindow(upgrade.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr) << "no window captioned 升级 测试 within 30 s";
  ASSERT_TRUE(Eventually([&] { return IsWindowVisible(window) != FALSE; }, 5000));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 429);
  EXPECT_EQ(client.bottom, 242);
  const HWND list = test_support::FindChildByClass(window, L"SysListView32");
  const HWND bar = test_support::FindChildByClass(window, L"msctls_progress32");
  // Found once by its first caption. The handle stays valid when the text changes to 关闭, so the
  // same variable serves for both clicks.
  const HWND button = test_support::FindChildByText(window, L"开始更新");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_NE(test_support::FindChildByText(window, L"检测到2项更新."), nullptr) << "lbInfo";
  ASSERT_EQ(test_support::RowCount(list), 2);
  // In the server's list order (byte order of the names).
  const std::wstring rows[2][3] = {{L"Sub\\b.dat", L"39 KB", L"等待更新"},
                                   {L"a.txt", L"1 KB", L"等待更新"}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(test_support::CellText(list, row, column), rows[row][column])
          << row << "," << column;
    }
  }
  EXPECT_TRUE(IsWindowEnabled(button));
  // Changed controls are drawn by a repaint timer, which makes them visible again.
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(list) != FALSE; }, 5000)) << "list not drawn";
  EXPECT_TRUE(test_support::SaveWindowPicture(
      window, test_support::TestLogFolder() + "\\tarnwick-upgrade.bmp"));

  // Posted and not sent: SendMessage would hold this process until the program had handled the
  // click.
  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  // The new caption marks the end of the run, so the rows, the progress bar and the files are
  // examined only after it.
  ASSERT_TRUE(Eventually([&] { return test_support::WindowText(button) == L"关闭"; }, 60000))
      << "the button never turned into 关闭";
  EXPECT_TRUE(IsWindowEnabled(button));
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(test_support::CellText(list, row, 2), L"更新完成") << row;
  EXPECT_EQ(test_support::ProgressPosition(bar), 100);
  EXPECT_NE(test_support::FindChildByText(window, L"更新完成"), nullptr) << "lbInfo";
  ExpectServedFilesInPlace();
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(list) && IsWindowVisible(bar); }, 5000))
      << "list and progress bar not drawn";
  EXPECT_TRUE(test_support::SaveWindowPicture(
      window, test_support::TestLogFolder() + "\\tarnwick-upgrade-done.bmp"));

  // With the caption 关闭 the same click closes the window, and the marker is expected only after
  // that.
  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  ASSERT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(20000)))
      << "关闭 did not end the program";
  EXPECT_TRUE(MarkerRan("marker.exe", 20000)) << "AutoRunApps after a successful run";
}

TEST_F(UpgradeProgramTest, ServerDownShowsTheReasonAndClosesWithoutAutoRunApps) {
  uint16_t port = 0;
  {
    // The server lives for this block only. Its port is remembered and has no listener by the time
    // the program connects.
    NativeServer server(*test_support::NativeServerProgram(), work_, served_.unix_path());
    port = server.port();
  }
  InstallMarker("marker.exe");
  std::vector<std::string> command = ServerCommand(port);
  command.push_back("-AutoRunApps=marker.exe");
  ChildProcess upgrade(command);
  const HWND window = test_support::WaitForWindow(upgrade.id(), kCaption, 30000);
  ASSERT_NE(window, nullptr) << "no window captioned 升级 测试 within 30 s";
  const std::wstring reason = L"连接到服务器失败 127.0.0.1:" + std::to_wstring(port) + L".";
  EXPECT_TRUE(
      Eventually([&] { return test_support::FindChildByText(window, reason) != nullptr; }, 5000))
      << "lbInfo without the connection failure";
  const HWND button = test_support::FindChildByText(window, L"关闭");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(IsWindowEnabled(button));
  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  ASSERT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(20000)))
      << "关闭 did not end the program";
  // The program has already ended, so one more second is given for a marker that was started on
  // closing to show itself.
  EXPECT_FALSE(MarkerRan("marker.exe", 1000)) << "AutoRunApps started after a failed check";
}

TEST_F(UpgradeProgramTest, NoArgumentsAndNoSettingsFileShowsTheBoxAndNoWindow) {
  // No arguments, and SetUp writes no ini, so there is no source of settings at all.
  ChildProcess upgrade({program_});
  const HWND box = test_support::WaitForWindow(upgrade.id(), L"错误:", 30000);
  ASSERT_NE(box, nullptr) << "no box captioned 错误: within 30 s";
  EXPECT_NE(test_support::FindChildByText(box, L"配置文件'TarnwickUpgrade.ini没有找到!'"), nullptr);
  // The search also finds hidden windows, so a main window that was created but not shown would
  // fail this too.
  EXPECT_EQ(ProcessWindow(upgrade.id(), L"TMainForm"), nullptr) << "a main window was created";
  // Answers the box as its OK button would, without having to find the button.
  ASSERT_TRUE(PostMessageW(box, WM_COMMAND, IDOK, 0));
  EXPECT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(20000)))
      << "the program did not end after the box";
}

// With the site's key in TarnwickUpgrade.ini, each hostile server is refused with its reason in
// lbInfo, the old files stay, and AutoRunApps do not start; a signed server upgrades.
class SignedUpgradeProgramTest : public UpgradeProgramTest {
 protected:
  void SetUp() override {
    // An override replaces the base version, so it has to be called; otherwise program_ would be
    // empty and no program would lie in the folder.
    UpgradeProgramTest::SetUp();
    // The public half goes next to the program, where the ini's relative PublicKey=site.pub finds
    // it. The secret half is kept out of that folder; the tests sign with the copy in site_.
    upgrade::WriteKeyFiles(site_, (app_.path() / "site.pub").string(),
                           (work_.path() / "site.key").string());
    InstallMarker("marker.exe");
  }

  // Starts the program on its ini for the server at `port`, waits for lbInfo to say `info`,
  // saves a picture, and closes the window through its button.
  void Expect(uint16_t port, const std::string& info, const std::string& picture) {
    // Settings files are in the ANSI code page.
    app_.Write("TarnwickUpgrade.ini",
               platform::Utf8ToAnsi(
                   "[UpgradeConfig]\r\nAppName=升级 测试\r\nServerHost=127.0.0.1\r\nServerPort=" +
                   std::to_string(port) +
                   "\r\nAutoUpgrade=true\r\nAutoRunApps=marker.exe\r\nPublicKey=site.pub\r\n"));
    // Started without arguments, because a single one would make the program ignore the ini.
    ChildProcess upgrade({program_});
    const HWND window = test_support::WaitForWindow(upgrade.id(), kCaption, 30000);
    ASSERT_NE(window, nullptr) << "no window captioned 升级 测试 within 30 s";
    // The window appears before the run has ended, so the final text is waited for. The control
    // holds UTF-16, so the expected UTF-8 text is converted first.
    EXPECT_TRUE(Eventually(
        [&] {
          return test_support::FindChildByText(window, platform::win32::Wide(info)) != nullptr;
        },
        20000))
        << "lbInfo never said " << info;
    const HWND button = test_support::FindChildByText(window, L"关闭");
    ASSERT_NE(button, nullptr) << "no 关闭 button";
    // The caption and the enabled state are separate changes, and another process may look in
    // between them.
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(button) != FALSE; }, 5000))
        << "关闭 never enabled";
    EXPECT_TRUE(test_support::SaveWindowPicture(
        window, test_support::TestLogFolder() + "\\" + picture + ".bmp"));
    ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
    ASSERT_TRUE(upgrade.WaitForExit(std::chrono::milliseconds(20000)))
        << "关闭 did not end the program";
  }

  // Made with the fixture object, so each test has a fresh pair, ready before SetUp writes it to
  // the files.
  const upgrade::KeyPair site_ = upgrade::GenerateKeyPair();
};

TEST_F(SignedUpgradeProgramTest, HostileServersAreRefusedWithTheirReason) {
  // Numbers the pictures, so that one case does not overwrite the picture of another.
  int index = 0;
  for (const upgrade::testing::HostileCase& c : upgrade::testing::HostileCases(site_)) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, so no case depends on what the one before left behind.
    app_.Write("a.dll", "old a");
    app_.Write("b.dll", "old b");
    app_.Write("ManifestSequence", "5\r\n");
    upgrade::testing::RawPeer peer(upgrade::testing::Hostile(c.manifest, c.list, c.replies));
    // When the refusal concerns a file, the message names it with its full Windows path, and that
    // file is b.dll. Otherwise the case's error is the whole text.
    Expect(peer.Port(), c.file_refused ? "文件" + app_.windows_path() + "b.dll" + c.error : c.error,
           "tarnwick-upgrade-refused-" + std::to_string(index++));
    EXPECT_EQ(app_.Read("a.dll"), "old a");
    EXPECT_EQ(app_.Read("b.dll"), "old b");
    // The download's temporary file must not stay behind either.
    EXPECT_FALSE(fs::exists(app_.path() / "b.dll.@_tmp"));
    EXPECT_FALSE(MarkerRan("marker.exe", 500)) << "AutoRunApps started after a refusal";
  }
}

TEST_F(SignedUpgradeProgramTest, SignedServerUpgrades) {
  // The manifest and the list are both built from this one vector and therefore agree. Only a.dll
  // exists beforehand, so the run has to replace one file and create the other.
  const std::vector<upgrade::testing::Served> files = {{"a.dll", "new a"}, {"b.dll", "new b"}};
  app_.Write("a.dll", "old a");
  // The same peer as for the refusals, but here the manifest is signed with the secret key that
  // belongs to the program's site.pub, and the replies match the list.
  upgrade::testing::RawPeer peer(upgrade::testing::Hostile(
      upgrade::SignManifest(upgrade::testing::ManifestOf(9, files), site_.secret_key),
      upgrade::testing::ListOf(files),
      {upgrade::testing::FileReply("new a"), upgrade::testing::FileReply("new b")}));
  Expect(peer.Port(), "更新完成", "tarnwick-upgrade-signed");
  EXPECT_EQ(app_.Read("a.dll"), "new a");
  EXPECT_EQ(app_.Read("b.dll"), "new b");
  EXPECT_TRUE(MarkerRan("marker.exe", 20000)) << "AutoRunApps after the signed run";
}

}  // namespace

// Every case needs the upgrade server of the native build.
const test_support::WineTestNeeds test_support::kWineTestNeeds{"upgrade_server/upgrade-server",
                                                               "the upgrade server"};
