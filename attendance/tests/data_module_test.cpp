// TdllDM: settings read from dbcon.dll into the connection, and the start-up outcomes against
// the real dataserver, a peer that fails every request and a port nobody listens on.
#include "attendance/data_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "attendance/dbcon_key_text.h"
#include "attendance/dbcon_record.h"
#include "attendance/tests/demo_server.h"
#include "attendance/tests/recording_host.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/output_file.h"
#include "tests/support/scratch_folder.h"

namespace attendance {
namespace {

using testing::DemoServer;
using testing::FailingPeer;
using testing::FreePort;
using testing::RecordingHost;

// The texts as the file holds them (given here in UTF-8), enciphered.
std::string RecordOf(const std::string& address, const std::string& port,
                     const std::string& password, const std::string& idle_minutes) {
  // Port and idle minutes stay text so that a case can write malformed values such as "80a" or
  // "-1". Address and password are turned into ANSI bytes before enciphering, because the file
  // holds them in that code page.
  return FormatDbConRecord(EncipherDbConTexts(
      {platform::Utf8ToAnsi(address), port, platform::Utf8ToAnsi(password), idle_minutes},
      platform::Utf8ToAnsi(DbConKeyText)));
}

std::string RecordOf(uint16_t port, const std::string& password) {
  return RecordOf("127.0.0.1", std::to_string(port), password, "0");
}

// A site's own key text, and a file enciphered with it.
const std::string kSiteKeyText = "站点KEY9";
// Takes typed settings, so the record is well formed and only its key text differs from the
// built-in one. Without that key text in use, reading it must fail.
std::string SiteRecord(uint16_t port) {
  return WriteDbConRecord({"127.0.0.1", port, "", 0}, platform::Utf8ToAnsi(kSiteKeyText));
}

class DataModuleTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // module reads them. Binary mode keeps cipher text and length bytes untranslated, and a second
  // call replaces the whole file.
  void WriteSettings(const std::string& bytes) {
    std::ofstream(folder_ / "dbcon.dll", std::ios::binary) << bytes;
  }
  std::string SettingsPath() const { return (folder_ / "dbcon.dll").string(); }

  test_support::ScratchFolder scratch_{"attendance-dm"};
  // Refers into scratch_, which must therefore stay declared above it.
  const std::filesystem::path& folder_ = scratch_.root();
};

TEST_F(DataModuleTest, SettingsReachTheConnection) {
  const uint16_t port = FreePort();  // nothing listens: the open fails at once
  const struct {
    const char* what;
    std::string file;  // empty: no dbcon.dll
    std::string address;
    int32_t port;
    std::string password;
    int32_t idle_minutes;
  } cases[] = {
      {"no file: defaults", "", "127.0.0.1", 8008, "", 0},
      {"all fields", RecordOf("localhost", std::to_string(port), "s3cret", "15"), "localhost", port,
       "s3cret", 15},
      {"sentinel password", RecordOf(port, std::string(DbNoPasswordSentinel)), "127.0.0.1", port,
       "", 0},
      {"empty password field", RecordOf(port, ""), "127.0.0.1", port, "", 0},
      {"password in the ANSI code page", RecordOf(port, "口令pw"), "127.0.0.1", port, "口令pw", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file of the previous case, so an empty `file` really means there is none.
    // Removing an absent file is not an error.
    std::filesystem::remove(folder_ / "dbcon.dll");
    if (!c.file.empty()) WriteSettings(c.file);
    RecordingHost host(folder_);
    TdllDM dm(host);
    dm.ConnectDatabase();
    EXPECT_EQ(dm.adoCon().ConnectionName, "qxhrm");
    EXPECT_EQ(dm.adoCon().RemoteIP, c.address);
    EXPECT_EQ(dm.adoCon().RemotePort, c.port);
    EXPECT_EQ(dm.adoCon().LoginPassword, c.password);
    EXPECT_EQ(dm.adoCon().SmartDCTime, c.idle_minutes);
    // Connecting also leaves the sentinel out of the texts: a file holding "qpwmzk" ends as ""
    // here, while ReadConnectionSettings alone keeps "qpwmzk".
    EXPECT_EQ(dm.Texts().DbPassword, c.password);
    // The link must stay down in each case. For the defaults that needs port 8008 to be unused on
    // the test machine; the other cases use the free port.
    EXPECT_FALSE(dm.adoCon().Connected());
    // A link that fails to open is not reported by ConnectDatabase itself; the messages for it are
    // expected from DataModuleCreate.
    EXPECT_TRUE(host.messages.empty());
  }
}

TEST_F(DataModuleTest, SettingsFileHeldByAWriterIsAnErrorWithTheSystemsReason) {
  WriteSettings(RecordOf("10.0.0.9", "9001", "pw", "5"));
  std::error_code held;
  // Stays in scope until the end of the test, so the file is still held when the settings are
  // read.
  const auto writer = platform::OutputFile::Create(SettingsPath(), &held);
  ASSERT_NE(writer, nullptr) << platform::ErrorText(held);
  RecordingHost host(folder_);
  TdllDM dm(host);
  try {
    dm.ReadConnectionSettings();
    ADD_FAILURE() << "read while a writer holds it";
  } catch (const ConnectionSettingsError& e) {
    const std::string text = e.what();
    const std::string head = SettingsPath() + " cannot be opened for reading: ";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    // The wording of the reason depends on the system, so the test only asks that some text
    // follows the colon.
    EXPECT_GT(text.size(), at + head.size()) << "no reason: " << text;
  }
}

TEST_F(DataModuleTest, ReadConnectionSettingsStartsFromTheDefaultsEveryTime) {
  RecordingHost host(folder_);
  TdllDM dm(host);
  // The file comes first, with values that all differ from the defaults. Otherwise the checks
  // after its removal could pass on a module that merely kept its initial texts.
  WriteSettings(RecordOf("10.0.0.9", "9001", "pw", "5"));
  dm.ReadConnectionSettings();
  EXPECT_EQ(dm.Texts().DbServerAddress, "10.0.0.9");
  EXPECT_EQ(dm.Texts().DbIdleMinutes, "5");
  std::filesystem::remove(folder_ / "dbcon.dll");
  dm.ReadConnectionSettings();
  EXPECT_EQ(dm.Texts().DbServerAddress, "127.0.0.1");
  EXPECT_EQ(dm.Texts().DbServerPort, "8008");
  EXPECT_EQ(dm.Texts().DbPassword, "qpwmzk");
  EXPECT_EQ(dm.Texts().DbIdleMinutes, "0");
}

// Unusable settings: a clear error naming the file and the field, and an open link untouched.
TEST_F(DataModuleTest, UnusableSettingsFailBeforeTheLinkIsTouched) {
  DemoServer server;
  std::string long_length = RecordOf(server.port(), "");
  // Byte 201 is the length byte of the port field: the address field before it takes one length
  // byte and 200 bytes of room, offsets 0 to 200. The value 201 is one more than the room.
  long_length[201] = static_cast<char>(201);
  const struct {
    const char* what;
    std::string file;
    // A part of the message that tells this error from the others; the path of the file is checked
    // separately.
    const char* names;
  } cases[] = {
      {"short file", RecordOf(server.port(), "").substr(0, 613), "shorter than"},
      {"length beyond its field", long_length, "server port field length 201"},
      {"not hex", FormatDbConRecord({"3132", "ZZ", "", "0"}), "server port field"},
      {"port not decimal", RecordOf("127.0.0.1", "80a", "", "0"), "server port"},
      {"idle minutes not decimal", RecordOf("127.0.0.1", "8008", "", "-1"), "idle minutes"},
      {"another key text", SiteRecord(server.port()), "enciphered with another key text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host(folder_);
    TdllDM dm(host);
    // Each case first links up with good settings and only then swaps in the bad file. The same
    // module thus holds an open link when the second ConnectDatabase fails.
    WriteSettings(RecordOf(server.port(), ""));
    dm.ConnectDatabase();
    ASSERT_TRUE(dm.adoCon().Connected());
    WriteSettings(c.file);
    try {
      dm.ConnectDatabase();
      ADD_FAILURE() << "no error";
    } catch (const ConnectionSettingsError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(SettingsPath()), std::string::npos) << text;
      EXPECT_NE(text.find(c.names), std::string::npos) << text;
    }
    // The settings must be read and checked before the old link is closed, or a bad file would
    // cost the program a working connection.
    EXPECT_TRUE(dm.adoCon().Connected());
  }
}

TEST_F(DataModuleTest, TheProgramsKeyTextDeciphersTheSitesFile) {
  DemoServer server;
  RecordingHost host(folder_);
  // Without this the built-in key text would be used, and the site's file would be refused as
  // enciphered with another one.
  host.SetDbConKeyText(kSiteKeyText);
  TdllDM dm(host);
  WriteSettings(SiteRecord(server.port()));
  EXPECT_TRUE(dm.DataModuleCreate());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(dm.Texts().DbServerPort, std::to_string(server.port()));
}

// The setting from the program's own configuration, else DBCON_KEY_TEXT, else the built-in text.
TEST(DbConKeyTextSetting, ConfiguredThenEnvironmentThenBuiltIn) {
  const struct {
    const char* what;
    std::string configured;
    const char* env;  // null: unset
    std::string expected;
  } cases[] = {
      {"neither", "", nullptr, std::string(DbConKeyText)},
      {"environment", "", "ENVKEY12", "ENVKEY12"},
      {"empty environment", "", "", std::string(DbConKeyText)},
      {"configured wins", kSiteKeyText, "ENVKEY12", kSiteKeyText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Null and "" are separate cases: the first removes the variable, the second sets it to
    // nothing. Both must fall through to the built-in text.
    if (c.env) {
      setenv("DBCON_KEY_TEXT", c.env, 1);
    } else {
      unsetenv("DBCON_KEY_TEXT");
    }
    EXPECT_EQ(ReadDbConKeyText(c.configured), c.expected);
  }
  // The environment belongs to the whole process, so a value left here would reach the tests that
  // run later.
  unsetenv("DBCON_KEY_TEXT");
}

// Each outcome of the start-up: the message, whether RelayHub.exe was handed to the shell, and
// whether the program was asked to end.
TEST_F(DataModuleTest, DataModuleCreateOutcomes) {
  DemoServer open_server;
  DemoServer guarded_server("pw口令");
  // This peer accepts the login and fails what follows, so the error comes from the probe request
  // and not from opening the link.
  FailingPeer failing_peer(dataserver::kErrorSql);
  const uint16_t nobody = FreePort();
  const std::string relay_hub = (folder_ / "RelayHub.exe").string();
  const struct {
    const char* what;
    std::string file;
    std::string message;  // empty: none
    // True when the server cannot be reached or refuses the password. It stays false when the
    // login works but the probe fails, and when the settings cannot be used at all.
    bool relay_hub_started;
    bool connected;
  } cases[] = {
      {"link up", RecordOf(open_server.port(), ""), "", false, true},
      {"link up with the right password", RecordOf(guarded_server.port(), "pw口令"), "", false,
       true},
      {"password rejected", RecordOf(guarded_server.port(), "wrong"),
       "系统连接服务端出错:认证密码错误！", true, false},
      {"no password for a guarded server", RecordOf(guarded_server.port(), "qpwmzk"),
       "系统连接服务端出错:认证密码错误！", true, false},
      {"other probe error", RecordOf(failing_peer.port(), ""), "数据库连接出错！", false, false},
      {"no link", RecordOf(nobody, ""),
       "系统连接服务端出错:\n\r请检查是否超过最大在线数或参数配置有误！", true, false},
      {"unusable settings", FormatDbConRecord({"3132", "ZZ", "", "0"}),
       "连接参数文件无法使用:" + SettingsPath() + ": server port field: Error: not a Hex String",
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.file);
    RecordingHost host(folder_);
    TdllDM dm(host);
    EXPECT_EQ(dm.DataModuleCreate(), c.connected);
    if (c.message.empty()) {
      EXPECT_TRUE(host.messages.empty());
      EXPECT_EQ(host.ends, 0);
    } else {
      // A failure gives exactly one message and one request to end; a second message would mean
      // that two error paths ran for the same cause.
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0].first, c.message);
      EXPECT_EQ(host.messages[0].second, "系统提示");
      EXPECT_EQ(host.ends, 1);
    }
    EXPECT_EQ(host.opened, c.relay_hub_started ? std::vector<std::string>{relay_hub}
                                               : std::vector<std::string>{});
    // After a failed probe the link must be down as well, although the login itself had succeeded.
    EXPECT_EQ(dm.adoCon().Connected(), c.connected);
    // The query may not be left open by any outcome, a successful start included.
    EXPECT_FALSE(dm.qryCom().Active());
  }
}

}  // namespace
}  // namespace attendance
