// The library's settings: ServerPort's number forms, ini values as the profile functions read
// them (natively through our reader, under Wine through the real functions), a missing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_profile.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/signature.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade_check_lib/upgrade_check.h"

namespace {

namespace fs = std::filesystem;

// The result is not limited to valid port numbers: -1 passes through, and only text that is
// malformed or does not fit int32_t falls back, so 2147483647 is kept while 2147483648 gives 9000.
// As 0x2328 equals the default, it is the 0x1F90 row, giving 8080, that proves hexadecimal is
// parsed.
TEST(ParsePort, ReadsDecimalAndHexadecimalOtherwiseDefault) {
  const struct {
    const char* text;
    int32_t port;
  } cases[] = {
      {"9000", 9000},
      {"0x2328", 9000},
      {"0X2328", 9000},
      {"0x1F90", 8080},
      {"8081", 8081},
      {"+80", 80},
      {"-1", -1},
      {"007", 7},
      {"abc", 9000},
      {"", 9000},
      {"0x", 9000},
      {"12ab", 9000},
      {"0xZZ", 9000},
      {"--5", 9000},
      {"+-5", 9000},
      {" 80", 9000},
      {"2147483647", 2147483647},
      {"2147483648", 9000},
      {"0x7FFFFFFF", 2147483647},
      {"99999999999999999999", 9000},
  };
  for (const auto& c : cases) EXPECT_EQ(upgrade_check::ParsePort(c.text), c.port) << c.text;
}

class IniFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    const fs::path path = folder_ / "TarnwickUpgrade.ini";
    // Binary mode keeps each CR LF as given; text mode on Windows would write CR CR LF. The
    // temporary stream closes at the end of the statement, so the contents are on file before a
    // test reads them.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  test_support::ScratchFolder scratch_{"ucl-ini"};
  // Refers into scratch_, so it must stay declared after it: members are initialised in
  // declaration order.
  const fs::path& folder_ = scratch_.root();
};

TEST_F(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
  // The ServerHost under [Other] comes first, so a lookup that ignored sections would return
  // wrong.example.
  const std::string file = Write(
      "; settings\r\n"
      "[Other]\r\n"
      "ServerHost=wrong.example\r\n"
      "[upgradeconfig]\r\n"
      "  serverhost =  10.0.0.8  \r\n"
      "ServerHost=second.example\r\n"
      "Quoted=\"a b\"\r\n"
      "Empty=\r\n"
      "AppName=VeltroHRM\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"UpgradeConfig", "ServerHost", "10.0.0.8"},  // case-blind names, blanks dropped, first wins
      {"UpgradeConfig", "Quoted", "a b"},
      {"UpgradeConfig", "Empty", ""},               // present but empty: not the fallback
      {"UpgradeConfig", "ServerPort", "fallback"},  // absent key
      {"Missing", "ServerHost", "fallback"},        // absent section
      {"Other", "ServerHost", "wrong.example"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ReadProfileString(file, c.section, c.key, "fallback"), c.value)
        << c.section << "/" << c.key;
  }
}

TEST_F(IniFile, MissingFileGivesTheFallback) {
  EXPECT_EQ(platform::ReadProfileString((folder_ / "none.ini").string(), "UpgradeConfig",
                                        "ServerHost", "127.0.0.1"),
            "127.0.0.1");
}

// Write is not called, so the folder exists without its ini file, and CheckWithSettings returns
// before it creates an engine; no server is needed.
TEST_F(IniFile, CheckWithoutSettingsFileIsMinusTwo) {
  EXPECT_EQ(upgrade_check::CheckWithSettings(folder_.string()), upgrade_check::kNoSettingsFile);
}

// The ini's PublicKey applies to both exports' checks; a refusal by its rules is -3, never a
// count, and a server that answers with a list is not asked for it when no key is set.
TEST_F(IniFile, PublicKeyRefusalsAreMinusThree) {
  const upgrade::KeyPair site = upgrade::GenerateKeyPair();
  upgrade::WriteKeyFiles(site, (folder_ / "site.pub").string(), (folder_ / "site.key").string());
  const struct {
    const char* name;
    std::string ini;
    int32_t result;
  } cases[] = {
      {"no key: the list counts", "[UpgradeConfig]\r\n", 1},
      {"server without a manifest", "[UpgradeConfig]\r\nPublicKey=site.pub\r\n",
       upgrade_check::kManifestRefused},
      {"key file missing", "[UpgradeConfig]\r\nPublicKey=gone.pub\r\n",
       upgrade_check::kManifestRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.ini);
    // Answers a list request with one missing file; closes on anything else, as older servers do.
    upgrade::testing::RawPeer peer([](upgrade::testing::RawPeer& peer, auto& socket) {
      if (peer.ReadRequest(socket)[4] != 0) return;
      upgrade::testing::RawPeer::SendList(socket, 0, "0|v\r\n" + upgrade::testing::Line("a", "a"));
      upgrade::testing::RawPeer::ReadUntilClosed(socket);
    });
    EXPECT_EQ(upgrade_check::CheckServer(folder_.string(), "127.0.0.1", peer.Port()), c.result);
  }
}

}  // namespace
