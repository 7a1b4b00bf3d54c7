// Answers that do not fit one frame: the client gets error 10008 and keeps its link.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "dataserver/client/client.h"
#include "dataserver/tests/server_process.h"

namespace dataserver {
namespace {

TEST(ResultSize, AnswerBeyondOneFrameIsAnErrorAndTheLinkStays) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("dataserver-size-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "hrm.db").string();
  ASSERT_EQ(testing::RunDataserver({"init-demo", db}), 0);
  {
    testing::ServerProcess server(db, (dir / "server.log").string());
    Client client;
    ConnectOptions options;
    options.port = server.port();
    client.Connect(options);
    const struct {
      const char* what;
      std::string sql;
    } cases[] = {
        // 2 * 600000 hex digits: one text over its bound of 1 MiB.
        {"one text too long", "select hex(zeroblob(600000)) as t"},
        // Nine texts of 900000 characters: each fits, together over the 4 MiB frame.
        {"rows too many", "select hex(zeroblob(450000)) as t from TIMMAC a, TIMMAC b"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      try {
        client.Query(c.sql);
        ADD_FAILURE() << "no error";
      } catch (const ClientError& e) {
        EXPECT_EQ(e.code(), kErrorResultTooLarge);
      }
      EXPECT_TRUE(client.IsConnected());
      EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
    }
    // Just under the frame: answered whole.
    EXPECT_EQ(client.Query("select hex(zeroblob(450000)) as t from TIMMAC").rows.size(), 3u);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dataserver
