// The upgrade window's logic with a fake view and the real engine against a scripted server on
// loopback: every state of the window, the run off the UI thread, and what closing does.
#include "upgrade_program/upgrade_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/queued_ui_handoff.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/signature.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade/tests/raw_peer.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace upgrade_program {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchFolder;
using upgrade::testing::FileReply;
using upgrade::testing::Line;
using upgrade::testing::RawPeer;
using upgrade::testing::Serve;
using Socket = RawPeer::Socket;

// Scripts a peer on loopback, builds a presenter over the fixture's view and hand-off queue, calls
// Check, and compares what the view recorded. Check puts its outcome into the view before it
// returns, while a run goes on elsewhere and reaches the view through the queue, so a test that
// starts one pumps until an awaited state shows. UpgradeOrClose is the one button: it starts the
// run after files were found and closes the window once the caption is 关闭. A presenter has to be
// gone before the peer it talks to, since peer scripts may wait for the connection to end.
struct Row {
  std::string name, size, state;
  bool operator==(const Row&) const = default;
};

// Records what the window would show; Close ends the window as the real one does.
class FakeView final : public UpgradeView {
 public:
  void SetTitle(const std::string& text) override { title = text; }
  void SetInfo(const std::string& text) override { info = text; }
  void SetCurrentFile(const std::string& text) override { current_file = text; }
  // Keeps the history besides the latest value, so a test can still see the last step reported
  // after the window was closed.
  void SetProgress(int percent) override {
    progress = percent;
    progress_steps.push_back(percent);
  }
  void SetButtonCaption(const std::string& text) override { button = text; }
  void SetButtonEnabled(bool enabled) override { button_enabled = enabled; }
  void ClearRows() override { rows.clear(); }
  void AddRow(const std::string& name, const std::string& size, const std::string& state) override {
    rows.push_back({name, size, state});
  }
  // at() throws for a row that was not added, so a wrong index fails the test instead of writing
  // outside the vector.
  void SetRowState(int row, const std::string& state) override { rows.at(row).state = state; }
  void SelectRow(int row) override { selected = row; }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  // The flag is set before the callback, so code reached through on_close already sees a closed
  // window. A view fresh from FakeView() has no callback until Create hooks one up.
  void Close() override {
    closed = true;
    if (on_close) on_close();
  }
  void OpenProgram(const std::string& path) override { opened.push_back(path); }

  // "unset" here and -1 for the progress are values Prepare has to replace; without them an empty
  // file name or a progress of 0 could not be told from a call that was not made. The info and
  // button texts are those of a window that is still checking.
  std::string title = "unset", info = "正在检测更新...", current_file = "unset",
              button = "开始更新";
  int progress = -1;
  std::vector<int> progress_steps;
  // Starts disabled, which the malformed-list test relies on: there the button must still be
  // disabled after Check.
  bool button_enabled = false;
  std::vector<Row> rows;
  int selected = -1;
  std::vector<std::string> errors, opened;
  bool closed = false;
  std::function<void()> on_close;
};

class UpgradePresenterTest : public ::testing::Test {
 protected:
  // Prepare with these arguments (none: the settings file), as the window is created.
  UpgradePresenter& Create(std::vector<std::string> arguments) {
    // The program's path lies in the scratch folder, so the settings file, relative names and
    // updated files all resolve there. The executable itself need not exist. The last argument is
    // the thousands separator for the size cells.
    presenter_ = std::make_unique<UpgradePresenter>(
        view_, ui_, ProgramPlace{folder_.Path("TarnwickUpgrade.exe"), std::move(arguments)}, ",");
    // When the presenter closes the view, Finish runs nested inside the presenter's own call.
    // Hooked up before Prepare, so that a close coming straight from Check goes the same way.
    view_.on_close = [this] { presenter_->Finish(); };
    presenter_->Prepare();
    return *presenter_;
  }
  // The peer's address is put first. The first occurrence of a name counts, so an option given by
  // a test cannot redirect the presenter to another server.
  UpgradePresenter& Create(const RawPeer& peer, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"-ServerHost=127.0.0.1",
                                          "-ServerPort=" + std::to_string(peer.Port())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Create(arguments);
  }

  // Runs the hand-offs on this (the UI) thread until `condition` holds, for at most ten seconds.
  void PumpUntil(const std::function<bool()>& condition, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before the first hand-off runs, so one that already holds leaves the
    // queue untouched.
    while (!condition()) {
      // A fatal assertion returns from this helper only; the calling test goes on with its next
      // statement and may report further failures.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for " << what;
      ui_->RunPending(10ms);
    }
  }

  ScratchFolder folder_;
  std::shared_ptr<platform::QueuedUiHandoff> ui_ = std::make_shared<platform::QueuedUiHandoff>();
  FakeView view_;
  // Declared last and therefore destroyed first, while the view, the queue and the folder it works
  // with still exist.
  std::unique_ptr<UpgradePresenter> presenter_;
};

TEST_F(UpgradePresenterTest, FilesFoundWaitForTheButtonThenRunToDone) {
  // 1536 / 1024 is 1.5, which rounds up to the "2 KB" expected below; the 5 bytes of "alpha" come
  // to less than one and show as "1 KB".
  const std::string big(1536, 'b');
  // The file replies stand in the order of the list, because the run asks for the files in that
  // order.
  RawPeer peer(Serve("0|v\r\n" + Line("a.txt", "alpha") + Line("Bin\\big.dll", big),
                     {FileReply("alpha"), FileReply(big)}));
  UpgradePresenter& presenter = Create(peer, {"-AutoRunApps=x.exe|Sub\\y.exe", "-AppName=升级"});
  EXPECT_EQ(view_.title, "升级");
  EXPECT_EQ(view_.current_file, "");
  EXPECT_EQ(view_.progress, 0);
  // No pumping is needed here: the rows, the info line and the button are compared as soon as
  // Check returns.
  presenter.Check();
  EXPECT_EQ(view_.info, "检测到2项更新.");
  const std::vector<Row> listed = {{"a.txt", "1 KB", "等待更新"},
                                   {"Bin\\big.dll", "2 KB", "等待更新"}};
  EXPECT_EQ(view_.rows, listed);
  EXPECT_EQ(view_.button, "开始更新");
  EXPECT_TRUE(view_.button_enabled);

  // The run's messages wait in the queue until PumpUntil, so the disabled button and the selected
  // first row can be checked without a race against the worker.
  presenter.UpgradeOrClose();
  EXPECT_FALSE(view_.button_enabled) << "disabled while the run goes on";
  EXPECT_EQ(view_.selected, 0);
  PumpUntil([&] { return view_.button == "关闭"; }, "the end of the run");
  EXPECT_TRUE(view_.button_enabled);
  EXPECT_EQ(view_.info, "更新完成");
  EXPECT_EQ(view_.progress, 100);
  EXPECT_EQ(view_.current_file, "Bin\\big.dll");
  EXPECT_EQ(view_.selected, 1);
  for (const Row& row : view_.rows) EXPECT_EQ(row.state, "更新完成") << row.name;
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("Bin/big.dll")), big);
  EXPECT_TRUE(presenter.RunSucceeded());

  presenter.UpgradeOrClose();  // 关闭
  EXPECT_TRUE(view_.closed);
  // Each item gets the program folder in front and keeps its own backslash; the programs open in
  // the order of the list.
  const std::vector<std::string> started = {folder_.Path() + "x.exe",
                                            folder_.Path() + "Sub\\y.exe"};
  EXPECT_EQ(view_.opened, started);
}

TEST_F(UpgradePresenterTest, AutoUpgradeRunsWithoutAClickAndAutoExitClosesAfterIt) {
  RawPeer peer(Serve("0|v\r\n" + Line("a.txt", "alpha"), {FileReply("alpha")}));
  // Names and values come in odd case on purpose, since both are matched without regard to it. The
  // quotes keep "my app.exe" one item; unquoted, the blank would split it in two.
  UpgradePresenter& presenter =
      Create(peer, {"-autoupgrade=TRUE", "-AUTOEXIT=True", "-AutoRunApps=\"my app.exe\""});
  presenter.Check();
  EXPECT_FALSE(view_.button_enabled) << "the button stays disabled during the run";
  PumpUntil([&] { return view_.closed; }, "the window to close after the run");
  EXPECT_EQ(view_.info, "更新完成");
  EXPECT_EQ(view_.button, "开始更新") << "closed before the button turned into 关闭";
  EXPECT_EQ(view_.opened, std::vector<std::string>{folder_.Path() + "my app.exe"});
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.txt")), "alpha");
}

TEST_F(UpgradePresenterTest, NothingToDoOrCheckFailedTurnTheButtonIntoClose) {
  // The same content as the peer lists, so the check finds nothing to update.
  folder_.Write("a.txt", "alpha");
  uint16_t closed_port = 0;
  {
    // The temporary peer is destroyed at the end of this statement, which leaves a port number
    // that was just in use and has no listener any more.
    closed_port = RawPeer([](RawPeer&, Socket&) {}).Port();
  }
  // The script comes from a factory, so that it is made anew for the peer of its own case.
  // AutoExit closes the window when everything is up to date, but not after a server error, where
  // the user still has to read the reason.
  const struct {
    const char* name;
    std::function<RawPeer::Script()> server;
    std::vector<std::string> options;
    std::string info;
    bool closes_by_itself;
  } cases[] = {
      {"up to date",
       [] { return Serve("0|v\r\n" + Line("a.txt", "alpha")); },
       {},
       "已经是最新版本",
       false},
      {"up to date with AutoExit",
       [] { return Serve("0|v\r\n" + Line("a.txt", "alpha")); },
       {"-AutoExit=true", "-AutoRunApps=x.exe"},
       "已经是最新版本",
       true},
      {"server error",
       [] {
         return [](RawPeer& peer, Socket& socket) {
           peer.ReadRequest(socket);
           // A status other than the 0 of a good list; the text sent with it has to appear in the
           // info line unchanged.
           RawPeer::SendList(socket, 3, "busy");
           // Holds the connection open until the client ends it, so the client sees the error
           // answer rather than a lost connection.
           RawPeer::ReadUntilClosed(socket);
         };
       },
       {"-AutoExit=true"},
       "busy",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's record together with its on_close, which called into a presenter
    // that no longer exists.
    view_ = FakeView();
    RawPeer peer(c.server());
    UpgradePresenter& presenter = Create(peer, c.options);
    presenter.Check();
    EXPECT_EQ(view_.info, c.info);
    EXPECT_EQ(view_.button, "关闭");
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(view_.closed, c.closes_by_itself);
    if (!c.closes_by_itself) {
      EXPECT_TRUE(view_.button_enabled);
      presenter.UpgradeOrClose();
      EXPECT_TRUE(view_.closed);
    }
    EXPECT_TRUE(view_.opened.empty()) << "AutoRunApps only after a successful run";
    // The peer is local to this round while the presenter belongs to the fixture. Without the
    // reset the presenter would outlive the peer, whose script waits for the connection to end.
    presenter_.reset();
  }
  view_ = FakeView();
  Create({"-ServerHost=127.0.0.1", "-ServerPort=" + std::to_string(closed_port)}).Check();
  EXPECT_EQ(view_.info, "连接到服务器失败 127.0.0.1:" + std::to_string(closed_port) + ".");
  EXPECT_EQ(view_.button, "关闭");
  EXPECT_TRUE(view_.button_enabled);
}

TEST_F(UpgradePresenterTest, FailedRunShowsTheReasonAndStartsNoProgram) {
  // Differs from the listed "beta", so the file needs an update, and its old content shows later
  // whether the refused file was touched.
  folder_.Write("b.txt", "old");
  // The second reply is a single zero byte, by which the server refuses the file. The explicit
  // length is needed: built from the plain literal, the string would end before that byte and be
  // empty.
  RawPeer peer(Serve("0|v\r\n" + Line("a.txt", "alpha") + Line("b.txt", "beta"),
                     {FileReply("alpha"), std::string("\0", 1)}));
  UpgradePresenter& presenter =
      Create(peer, {"-AutoUpgrade=true", "-AutoExit=true", "-AutoRunApps=x.exe"});
  presenter.Check();
  // Waits for the caption and not for a close, because AutoExit does not apply to a failed run.
  PumpUntil([&] { return view_.button == "关闭"; }, "the end of the run");
  EXPECT_EQ(view_.info, "服务器拒绝了文件b.txt!");
  EXPECT_TRUE(view_.button_enabled);
  EXPECT_FALSE(view_.closed) << "AutoExit only after a success";
  EXPECT_EQ(view_.rows[0].state, "更新完成");
  EXPECT_EQ(view_.rows[1].state, "正在更新") << "the failing file's row stays";
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.txt")), "old");
  presenter.UpgradeOrClose();
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(view_.opened.empty());
}

#if !defined(_WIN32) && !HRM_ADDRESS_SANITIZER
// The process's address space in bytes, as the kernel counts it against RLIMIT_AS.
rlim_t AddressSpaceInUse() {
  // The first number in statm is the total size in pages; 1000 pages of 4096 bytes give 4096000
  // bytes.
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// A run whose worker thread cannot start (here: too little address space left for its stack)
// ends with the reason in the window and the button that closes it. In a freshly started child
// whose threads all take memory from one arena and keep no stacks of ended threads, so only the
// new thread's stack needs room.
TEST_F(UpgradePresenterTest, ARunThatCannotStartIsReportedAndEnds) {
  // This style starts the test program afresh for the child and runs this test from its beginning
  // up to the death assertion, so the child has a peer and a presenter of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The C library reads its tunables when a process starts, so this does not change the running
  // parent; it takes effect in the child, which inherits the environment.
  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1:glibc.pthread.stack_cache_size=0", 1);
  RawPeer peer(Serve("0|v\r\n" + Line("a.txt", "alpha"), {FileReply("alpha")}));
  UpgradePresenter& presenter = Create(peer);
  presenter.Check();
  ASSERT_EQ(view_.button, "开始更新");
  const auto run_without_room = [&] {
    // The soft limit is the present size plus 2 MiB (2 << 20 = 2097152 bytes): room for small
    // allocations, but not for a default thread stack of commonly 8 MiB.
    const rlimit tight{AddressSpaceInUse() + (rlim_t{2} << 20), RLIM_INFINITY};
    // The exit code tells the parent what went wrong: 2 for a limit that could not be set, 3 for a
    // run that did not end, 4 for a wrong final state. _Exit skips destructors, which could
    // otherwise wait for threads.
    if (setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(2);
    presenter.UpgradeOrClose();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // PumpUntil will not do here: its assertion would merely return, while the child has to leave
    // with a code of its own.
    while (view_.button != "关闭" && std::chrono::steady_clock::now() < deadline) {
      ui_->RunPending(10ms);
    }
    if (view_.button != "关闭") std::_Exit(3);  // waited 10 s for the end of the run
    // The wording of the reason is left open; it has to be there and must not be the text of a
    // success.
    const bool reported = view_.button_enabled && !view_.info.empty() && view_.info != "更新完成" &&
                          !presenter.RunSucceeded();
    std::_Exit(reported ? 0 : 4);
  };
  EXPECT_EXIT(run_without_room(), ::testing::ExitedWithCode(0), "");
  presenter_.reset();  // its engine's connection ends before the peer waits for that
}
#endif

TEST_F(UpgradePresenterTest, MalformedListShowsTheErrorBoxAndLeavesTheWindowChecking) {
  RawPeer peer(Serve("0|v\r\na.txt|5|x\r\n"));
  UpgradePresenter& presenter = Create(peer);
  presenter.Check();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_NE(view_.errors[0].find("a.txt|5|x"), std::string::npos) << view_.errors[0];
  // The box is the only sign of the error. Info line and button keep the view's starting values,
  // so the presenter neither reports a result nor offers 关闭.
  EXPECT_EQ(view_.info, "正在检测更新...");
  EXPECT_EQ(view_.button, "开始更新");
  EXPECT_FALSE(view_.button_enabled);
  presenter_.reset();  // its engine's connection ends before the peer waits for that
}

TEST_F(UpgradePresenterTest, ClosingDuringARunWaitsForItWithNotificationsAndStartsNothing) {
  const std::string content(40000, 'c');
  std::promise<void> go_on;
  // Shared, because the script has to be copyable and a plain future is not. The peer waits on it
  // after the file request, which keeps the run in the middle of the file for as long as the test
  // needs.
  auto resume = go_on.get_future().share();
  RawPeer peer([&, resume](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    RawPeer::SendList(socket, 0, "0|v\r\n" + Line("a.dll", content));
    peer.ReadRequest(socket);
    resume.wait();
    RawPeer::Send(socket, FileReply(content));
    RawPeer::ReadUntilClosed(socket);
  });
  UpgradePresenter& presenter = Create(peer, {"-AutoRunApps=x.exe"});
  presenter.Check();
  presenter.UpgradeOrClose();
  PumpUntil([&] { return view_.rows[0].state == "正在更新"; }, "the file's start");
  // Has to come before Finish, which blocks until the run ends: in the other order the peer would
  // wait for this thread and this thread for the peer.
  go_on.set_value();
  presenter.Finish();  // the title bar's close: returns only after the run
  EXPECT_EQ(view_.rows[0].state, "更新完成");
  EXPECT_EQ(view_.progress_steps.back(), 100);
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.dll")), content);
  EXPECT_TRUE(view_.opened.empty()) << "the run had not succeeded when the window closed";
  EXPECT_EQ(view_.info, "检测到1项更新.") << "the abandoned run's end changes nothing";
}

TEST_F(UpgradePresenterTest, SettingsComeFromTheCommandLineOrTheFileNeverMixed) {
  // "abc" is no integer, so the port falls back to 9001, and the bar at the end of AutoRunApps
  // yields a third, empty item.
  folder_.Write("TarnwickUpgrade.ini",
                "[UpgradeConfig]\r\nServerHost=10.0.0.8\r\nServerPort=abc\r\nAutoExit=TRUE\r\n"
                "AutoRunApps=a.exe|b.exe|\r\n");
  // Create alone has to remove this leftover, as no case below calls Check. The first case deletes
  // it; the others start without it.
  folder_.Write("TarnwickUpgrade.exe.bak", "old program");
  // One argument of any kind turns the file off as a whole: with "/silent" the host is empty, not
  // 10.0.0.8. The title has a default for the file only; from the command line a missing AppName
  // stays empty.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string title, host;
    int32_t port;
    bool auto_exit;
    std::vector<std::string> auto_run;
  } cases[] = {
      {"settings file",
       {},
       "VeltroHRM自动升级程序",
       "10.0.0.8",
       9001,
       true,
       {"a.exe", "b.exe", ""}},
      {"one argument", {"-AutoExit=TRUE"}, "", "", 9001, true, {}},
      {"unrelated argument", {"/silent"}, "", "", 9001, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView();
    UpgradePresenter& presenter = Create(c.arguments);
    EXPECT_EQ(view_.title, c.title);
    EXPECT_EQ(presenter.ServerHost(), c.host);
    EXPECT_EQ(presenter.ServerPort(), c.port);
    EXPECT_EQ(presenter.AutoExit(), c.auto_exit);
    EXPECT_FALSE(presenter.AutoUpgrade());
    EXPECT_EQ(presenter.AutoRunList(), c.auto_run);
    presenter_.reset();
  }
  EXPECT_FALSE(platform::EntryExists(folder_.Path("TarnwickUpgrade.exe.bak")));
}

// With a key, a server without a manifest (one that closes on its request) is refused in the
// info line, nothing is fetched, and AutoRunApps do not start; a key file that gives no key stops
// the window before it asks the server anything.
TEST_F(UpgradePresenterTest, PublicKeyRefusalsShowTheirReasonAndStartNothing) {
  folder_.Write("a.txt", "old");
  const upgrade::KeyPair site = upgrade::GenerateKeyPair();
  upgrade::WriteKeyFiles(site, folder_.Path("site.pub"), folder_.Path("site.key"));
  // A relative key name is looked up in the program folder, as the path in the second message
  // shows. The counts tell how far the check got: 1 is the request for the manifest, 0 means the
  // key was rejected before any request was sent.
  const struct {
    std::string name, key_setting, info;
    size_t requests;
  } cases[] = {
      {"server without a manifest", "-PublicKey=site.pub", "服务器没有签名的文件清单, 不能升级.",
       1},
      {"key file missing", "-PublicKey=missing.pub",
       "密钥文件" + folder_.Path("missing.pub") + "无法读取!", 0},
      {"private key given", "-PublicKey=" + folder_.Path("site.key"),
       "密钥文件" + folder_.Path("site.key") + "不是所需的密钥: ed25519-public", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView{};
    // The script returns after one request, which closes the connection without an answer.
    RawPeer peer([](RawPeer& peer, Socket& socket) { peer.ReadRequest(socket); });
    UpgradePresenter& presenter =
        Create(peer, {c.key_setting, "-AutoUpgrade=true", "-AutoRunApps=x.exe"});
    presenter.Check();
    EXPECT_EQ(view_.info, c.info);
    EXPECT_EQ(view_.button, "关闭");
    EXPECT_TRUE(view_.rows.empty());
    // Closes as the title bar would, so that the check for started programs also covers what
    // closing does.
    presenter.Finish();
    EXPECT_TRUE(view_.opened.empty());
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.txt")), "old");
    presenter_.reset();
    EXPECT_EQ(peer.Requests().size(), c.requests);
  }
}

}  // namespace
}  // namespace upgrade_program
