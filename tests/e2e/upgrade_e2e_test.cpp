// The upgrade client against the real upgrade-server on loopback: the tarnwick-upgrade program
// for what a user sees, the engine where a test must act in the middle of a run, and the check
// library's portable core.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade_check_lib/upgrade_check.h"
#include "upgrade_server/tests/server_process.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;
using upgrade_server::testing::ServerProcess;

struct ProgramResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// The limit of one client run: its own network time-out is 10 s.
constexpr auto kClientLimit = std::chrono::seconds(60);

// tarnwick-upgrade COMMAND --dir DIR --host 127.0.0.1 --port PORT, ended when it runs past
// kClientLimit (the output then says so).
ProgramResult Client(const std::string& command, const ScratchFolder& app, uint16_t port,
                     const std::vector<std::string>& extra = {}) {
  // Errors arrive in the same string as normal output, so tests can compare a failing run's
  // message through `output`.
  test_support::ChildOptions options;
  options.stderr_to_stdout = true;
  // The 10 s network time-out is well below kClientLimit, so a stalled connection ends as the
  // client's own error and not as a killed child.
  std::vector<std::string> argv = {
      TARNWICK_UPGRADE_PATH, command,     "--dir", app.Path(), "--host", "127.0.0.1", "--port",
      std::to_string(port),  "--timeout", "10"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const test_support::RunResult run = test_support::RunToEnd(argv, options, kClientLimit);
  // -1 also stands for a child ended by a signal, so the time-out note below depends on
  // `run.status` being empty, not on the value -1.
  ProgramResult result{run.status.value_or(-1), run.output};
  if (!run.status) {
    result.output += "[tarnwick-upgrade " + command + " did not end within " +
                     std::to_string(kClientLimit.count()) + " s]";
  }
  return result;
}

// GoogleTest builds a new fixture for each test, so the folders are not shared between tests.
// `log_` also takes what must lie outside both the served and the program folder: keys and the
// target of a link. A server held as a local in the test body is destroyed before these folders.
class UpgradeEndToEnd : public ::testing::Test {
 protected:
  ServerProcess Serve(const std::vector<std::string>& args = {}) {
    return ServerProcess(served_.root(), args, log_.root() / "server.log");
  }

  ScratchFolder served_, app_, log_;
};

TEST_F(UpgradeEndToEnd, CheckRunAndCheckAgain) {
  served_.Write("a.txt", "alpha");
  served_.Write("Bin/Sub/lib.dll", std::string(40000, 'l'));
  // A zero-length file must still count as missing and be created, though it has no content to
  // transfer.
  served_.Write("empty.dat", "");
  app_.Write("a.txt", "old alpha");
  app_.Write("keep.txt", "not offered by the server");
  ServerProcess server = Serve();

  // The count is 3: a.txt differs, while lib.dll and empty.dat are absent. keep.txt exists only
  // locally and does not count.
  ProgramResult check = Client("check", app_, server.port());
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "3\n");

  ProgramResult run = Client("run", app_, server.port());
  EXPECT_EQ(run.status, 0) << run.output;
  // Served as Bin/Sub/lib.dll, the file is reported with backslashes; on disk it is still looked
  // up with forward slashes.
  EXPECT_NE(run.output.find("Bin\\Sub\\lib.dll 40000 bytes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("3 files updated"), std::string::npos) << run.output;
  EXPECT_EQ(ScratchFolder::Read(app_.Path("a.txt")), "alpha");
  EXPECT_EQ(ScratchFolder::Read(app_.Path("Bin/Sub/lib.dll")), std::string(40000, 'l'));
  EXPECT_TRUE(fs::is_regular_file(app_.Path("empty.dat")));
  EXPECT_EQ(ScratchFolder::Read(app_.Path("keep.txt")), "not offered by the server");
  EXPECT_FALSE(fs::exists(app_.Path("AppVersion"))) << "mode 0 keeps no version";
  // No name containing `.@_` may remain after a successful run; the interrupted run below checks
  // two such names, big.bin.@_tmp and big.bin.@_swp.
  for (const auto& entry : fs::recursive_directory_iterator(app_.root())) {
    EXPECT_EQ(entry.path().string().find(".@_"), std::string::npos) << entry.path();
  }

  check = Client("check", app_, server.port());
  EXPECT_EQ(check.output, "0\n");
}

TEST_F(UpgradeEndToEnd, ModeOneWritesTheVersionAndThenFindsNothing) {
  served_.Write("a.txt", "alpha");
  app_.Write("AppVersion", "2010.05.17\r\n");
  {
    // The local version 2010.05.17 differs from 2010.05.18, so files are compared and the missing
    // a.txt gives 1.
    ServerProcess server = Serve({"--mode", "1", "--version", "2010.05.18"});
    EXPECT_EQ(Client("check", app_, server.port()).output, "1\n");
    EXPECT_EQ(Client("run", app_, server.port()).status, 0);
    EXPECT_EQ(ScratchFolder::Read(app_.Path("AppVersion")), "2010.05.18\r\n");
    // The version now matches: nothing is compared, even for a file that differs.
    app_.Write("a.txt", "changed locally");
    EXPECT_EQ(Client("check", app_, server.port()).output, "0\n");
  }
  // a.txt still holds "changed locally". Once the versions differ again the comparison resumes and
  // finds that one file.
  ServerProcess newer = Serve({"--mode", "1", "--version", "2010.06.01"});
  EXPECT_EQ(Client("check", app_, newer.port()).output, "1\n");
}

// A signing site: clients with the key take the signed files, clients without it take the same
// list as ever, and a file changed after the signing is refused by the first and taken by the
// second.
TEST_F(UpgradeEndToEnd, SignedFolderServesClientsWithAndWithoutTheKey) {
  served_.Write("a.txt", "alpha");
  served_.Write("Bin/lib.dll", std::string(40000, 'l'));
  // Both key files stay in `log_`, so the private key is never among the files offered to clients.
  const std::string key = log_.Path("site.key"), pub = log_.Path("site.pub");
  upgrade_server::testing::RunProgram({"keygen", "--private-key", key, "--public-key", pub});
  // Signing has to follow the writes above, since it covers the contents found at that moment.
  upgrade_server::testing::RunProgram({"sign", "--root", served_.Path(), "--private-key", key});
  ServerProcess server = Serve();
  ScratchFolder keyless;
  const std::vector<std::string> with_key = {"--public-key", pub};

  ProgramResult run = Client("run", app_, server.port(), with_key);
  EXPECT_EQ(run.status, 0) << run.output;
  // Two files, not three: the manifest in the served folder is not counted as an update.
  EXPECT_NE(run.output.find("2 files updated"), std::string::npos) << run.output;
  EXPECT_EQ(ScratchFolder::Read(app_.Path("Bin/lib.dll")), std::string(40000, 'l'));
  EXPECT_FALSE(fs::exists(app_.Path("UpgradeManifest.signed"))) << "the manifest was served";
  run = Client("run", keyless, server.port());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("2 files updated"), std::string::npos) << run.output;

  // "alpha" and "omega" are both five bytes, so the refusal below cannot come from a length
  // comparison.
  served_.Write("a.txt", "omega");  // same size, not signed
  run = Client("run", app_, server.port(), with_key);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output, "tarnwick-upgrade: 文件" + app_.Path("a.txt") + "与签名的文件清单不符!\n");
  EXPECT_EQ(ScratchFolder::Read(app_.Path("a.txt")), "alpha");
  EXPECT_EQ(Client("run", keyless, server.port()).status, 0);
  EXPECT_EQ(ScratchFolder::Read(keyless.Path("a.txt")), "omega");

  // An unreadable key file must fail the command; falling back to an unsigned check would hide the
  // mistake.
  run = Client("check", app_, server.port(), {"--public-key", log_.Path("missing.pub")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "tarnwick-upgrade: 密钥文件" + log_.Path("missing.pub") + "无法读取!\n");
}

TEST_F(UpgradeEndToEnd, RefusedNamesFailTheCheckAndFetchNothing) {
  const fs::path outside = log_.root() / "outside";
  fs::create_directories(outside);
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* name;
  } cases[] = {
      {"a Windows device name", [&] { served_.Write("CON.txt", "x"); }, "CON.txt"},
      {"a folder that is a link out of the program folder",
       [&] {
         served_.Write("Out/x.dll", "x");
         fs::create_directory_symlink(outside, app_.root() / "Out");
       },
       "Out\\x.dll"},
  };
  // The rows share one fixture, so both folders are rebuilt each time. remove_all deletes a
  // symbolic link itself and does not follow it, which leaves `outside` in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(served_.root());
    fs::create_directories(served_.root());
    fs::remove_all(app_.root());
    fs::create_directories(app_.root());
    // A harmless file is offered beside the refused one, to show that a single bad name stops the
    // whole run before anything is fetched.
    served_.Write("good.txt", "good");
    c.arrange();
    ServerProcess server = Serve();
    for (const char* command : {"check", "run"}) {
      const ProgramResult result = Client(command, app_, server.port());
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find(std::string("文件名不允许: ") + c.name), std::string::npos)
          << result.output;
    }
    EXPECT_FALSE(fs::exists(app_.Path("good.txt")));
    // Following the link would have put x.dll here.
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

// Ends the server, by its process id, once the first chunk of the big file has arrived.
class KillOnFirstChunk : public upgrade::UpgradeNotifications {
 public:
  explicit KillOnFirstChunk(int pid) : pid_(pid) {}
  void ShowFileStarted(const upgrade::TTarnwickUpgrade&) override {}
  void ShowFileProgress(const upgrade::TTarnwickUpgrade& engine) override {
    // Progress on a.txt is ignored, and `killed_` keeps later callbacks from signalling the
    // process id again.
    if (!killed_ && engine.CurrentName() == "big.bin") {
      killed_ = true;
      kill(pid_, SIGKILL);
    }
  }
  void ShowFileDone(const upgrade::TTarnwickUpgrade&) override {}

 private:
  int pid_;
  bool killed_ = false;
};

TEST_F(UpgradeEndToEnd, ServerStoppedMidRunLeavesTheOldFilesAndFailsTheRun) {
  // Far more than loopback buffers hold, so the kill lands in the middle of the transfer.
  const std::string big(64 << 20, 'n');
  served_.Write("a.txt", "new alpha");
  served_.Write("big.bin", big);
  served_.Write("c.txt", "new c");
  app_.Write("big.bin", "old big");
  app_.Write("c.txt", "old c");
  ServerProcess server = Serve();

  // Declared before the engine, which receives its address, so it is destroyed after it.
  KillOnFirstChunk killer(server.pid());
  upgrade::TTarnwickUpgrade engine(app_.Path(), "127.0.0.1", server.port(),
                                   upgrade::EngineOptions{std::chrono::seconds(10), &killer});
  ASSERT_TRUE(engine.CheckForUpdates()) << engine.ErrorText();
  // a.txt is missing; big.bin and c.txt differ.
  ASSERT_EQ(engine.UpdateCount(), 3);
  EXPECT_FALSE(engine.RunUpdate());
  EXPECT_EQ(engine.Status(), 2);
  EXPECT_EQ(engine.ErrorText(), "文件" + app_.Path("big.bin") + "下载中断!");
  // Files are replaced one by one, not as a set: a.txt stays updated after the failure, big.bin
  // keeps its old content and c.txt is not reached.
  EXPECT_EQ(ScratchFolder::Read(app_.Path("a.txt")), "new alpha") << "fetched before the break";
  EXPECT_EQ(ScratchFolder::Read(app_.Path("big.bin")), "old big");
  EXPECT_EQ(ScratchFolder::Read(app_.Path("c.txt")), "old c");
  EXPECT_FALSE(fs::exists(app_.Path("big.bin.@_tmp")));
  EXPECT_FALSE(fs::exists(app_.Path("big.bin.@_swp")));
}

TEST_F(UpgradeEndToEnd, CheckLibraryCoreCountsThroughTheSettingsFile) {
  served_.Write("a.txt", "alpha");
  served_.Write("b.txt", "beta");
  app_.Write("a.txt", "alpha");
  ServerProcess server = Serve();
  // Room enough: the largest port, 65535, prints as 0xFFFF, six characters and the terminator.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", server.port());
  const std::string settings = std::string("[UpgradeConfig]\r\nServerPort=") + hex + "\r\n";
  app_.Write("TarnwickUpgrade.ini", settings);

  // Only b.txt is missing; a.txt matches, and the settings file in the program folder adds nothing
  // to the count.
  EXPECT_EQ(upgrade_check::CheckWithSettings(app_.Path()), 1);
  EXPECT_EQ(upgrade_check::CheckServer(app_.Path(), "127.0.0.1", server.port()), 1);
  EXPECT_FALSE(fs::exists(app_.Path("b.txt"))) << "a check fetches nothing";
  EXPECT_EQ(ScratchFolder::Read(app_.Path("TarnwickUpgrade.ini")), settings);

  // A server that cannot list its folder answers with an error status.
  fs::remove_all(served_.root());
  // -1 keeps a failed check apart from 0, which would mean nothing to update.
  EXPECT_EQ(upgrade_check::CheckServer(app_.Path(), "127.0.0.1", server.port()), -1);
}

}  // namespace
