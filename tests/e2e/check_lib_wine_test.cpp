// Under Wine: TarnwickUpgradeLib.dll loaded by a small host program from the host's own folder,
// both exports called against the native upgrade server.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/wine_native_server.h"
#include "upgrade/tests/raw_peer.h"

namespace {

namespace fs = std::filesystem;
using test_support::NativeServer;
using test_support::SharedFolder;

class CheckLibUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = test_support::NativeServerProgram();
    if (!program_) GTEST_SKIP() << "HRM_NATIVE_BUILD does not name a native build with the server";
    // The host program lives in its own folder, which the library checks.
    fs::copy_file(test_support::WinePath(CHECK_LIB_HOST_PATH), host_.path() / "check_lib_host.exe");
    served_.Write("a.txt", "alpha");
    served_.Write("Sub/b.dat", std::string(40000, 'b'));
  }

  // Runs the host; with a port, TarnwickUpgradeCheckA("127.0.0.1", port). With an apartment option
  // the host exits 101 when its thread is not in the expected COM apartment after the call.
  std::optional<int> Check(std::optional<uint16_t> port = std::nullopt,
                           const char* apartment = nullptr) {
    std::vector<std::string> argv = {(host_.path() / "check_lib_host.exe").string()};
    if (apartment != nullptr) argv.push_back(apartment);
    argv.push_back(test_support::WinePath(TARNWICK_UPGRADE_LIB_PATH));
    if (port) argv.insert(argv.end(), {"127.0.0.1", std::to_string(*port)});
    return test_support::RunToEnd(argv).status;
  }

  static std::string Hex(uint16_t port) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << port;
    return text.str();
  }

  std::optional<std::string> program_;
  SharedFolder work_{"work"};
  SharedFolder served_{"served"};
  SharedFolder host_{"host"};
};

TEST_F(CheckLibUnderWine, CheckACountsTheFilesThatDifferInTheHostsFolder) {
  NativeServer server(*program_, work_, served_.unix_path());
  EXPECT_EQ(Check(server.port()), 2);
  host_.Write("a.txt", "alpha");
  EXPECT_EQ(Check(server.port()), 1);
  host_.Write("Sub/b.dat", std::string(40000, 'b'));
  EXPECT_EQ(Check(server.port()), 0);
  host_.Write("a.txt", "ALPHA");  // same size, other bytes
  EXPECT_EQ(Check(server.port()), 1);
}

TEST_F(CheckLibUnderWine, CallingThreadIsLeftInASingleThreadedApartmentUnlessItHadOne) {
  NativeServer server(*program_, work_, served_.unix_path());
  EXPECT_EQ(Check(server.port(), "--sta-after"), 2) << "101: no single-threaded apartment after";
  EXPECT_EQ(Check(server.port(), "--mta"), 2) << "101: the host's multithreaded apartment was lost";
  host_.Write("TarnwickUpgrade.ini",
              "[UpgradeConfig]\r\nServerPort=" + std::to_string(server.port()) + "\r\n");
  EXPECT_EQ(Check(std::nullopt, "--sta-after"), 2) << "101: no single-threaded apartment after";
}

TEST_F(CheckLibUnderWine, CheckReadsTheSettingsFileOfTheHostsFolder) {
  EXPECT_EQ(Check(), -2);  // no TarnwickUpgrade.ini: no traffic at all
  NativeServer server(*program_, work_, served_.unix_path());
  const struct {
    std::string settings;
    int32_t result;
  } cases[] = {
      {"[UpgradeConfig]\r\nServerHost=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) +
           "\r\n",
       2},
      {"[UpgradeConfig]\r\nServerPort=" + Hex(server.port()) + "\r\n", 2},  // default host
      {"[UpgradeConfig]\r\nServerHost=127.0.0.1\r\n", -1},                  // 9000: nobody there
  };
  for (const auto& c : cases) {
    // A port of 9000 would reach a real server: the last case needs it to be free.
    if (c.result == -1 && server.port() == 9000) continue;
    const fs::path ini = host_.Write("TarnwickUpgrade.ini", c.settings);
    EXPECT_EQ(Check(), c.result) << c.settings;
    EXPECT_EQ(host_.Read("TarnwickUpgrade.ini"), c.settings) << "the library writes nothing";
  }
}

TEST_F(CheckLibUnderWine, VersionGateOfModeOne) {
  NativeServer server(*program_, work_, served_.unix_path(),
                      {"--mode", "1", "--version", "2010.05.18"});
  host_.Write("AppVersion", "2010.05.18\r\nignored\r\n");
  EXPECT_EQ(Check(server.port()), 0);
  host_.Write("AppVersion", "2010.05.17\r\n");
  EXPECT_EQ(Check(server.port()), 2);
  EXPECT_EQ(host_.Read("AppVersion"), "2010.05.17\r\n") << "a check never writes the version";
  EXPECT_FALSE(fs::exists(host_.path() / "a.txt")) << "a check never fetches";
}

TEST_F(CheckLibUnderWine, FailuresGiveMinusOne) {
  // Refused connection: a port that was just free.
  uint16_t closed_port = 0;
  {
    NativeServer server(*program_, work_, served_.unix_path());
    closed_port = server.port();
  }
  upgrade::testing::RawPeer busy([](upgrade::testing::RawPeer& peer, auto& socket) {
    peer.ReadRequest(socket);
    upgrade::testing::RawPeer::SendList(socket, 3, "busy");
  });
  upgrade::testing::RawPeer malformed([](upgrade::testing::RawPeer& peer, auto& socket) {
    peer.ReadRequest(socket);
    upgrade::testing::RawPeer::SendList(socket, 0, "0|v\r\na.txt|5|x\r\n");  // three fields
  });
  for (const uint16_t port : {busy.Port(), malformed.Port()}) EXPECT_EQ(Check(port), -1) << port;
  // Last, as the server may take a moment to be gone.
  EXPECT_EQ(Check(closed_port), -1);
}

}  // namespace
