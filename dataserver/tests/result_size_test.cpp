// Answers that do not fit one frame: the client gets error 10008 and keeps its link.
#include <gtest/gtest.h>

#include "dataserver/client/client.h"
#include "dataserver/tests/server_process.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

TEST(ResultSize, AnswerBeyondOneFrameIsAnErrorAndTheLinkStays) {
  const test_support::ScratchFolder dir("dataserver-size");
  const std::string db = dir.Path("hrm.db");
  ASSERT_EQ(testing::RunDataserver({"init-demo", db}), 0);
  {
    testing::ServerProcess server(db, dir.Path("server.log"), "127.0.0.1:0",
                                  testing::WithTestShapes());
    Client client;
    ConnectOptions options;
    options.port = server.port();
    client.Connect(options);
    const struct {
      const char* what;
      std::string sql;
      int32_t code;
    } cases[] = {
        // 2 * 600000 hex digits: one text over the store's bound on a value.
        {"one text too long", "select hex(zeroblob(600000)) as t", kErrorSql},
        // 81 texts of 60000 characters: each fits, together over the 4 MiB frame.
        {"rows too many",
         "select hex(zeroblob(30000)) as t from TIMMAC a, TIMMAC b, TIMMAC c, TIMMAC d",
         kErrorResultTooLarge},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      try {
        client.Query(c.sql);
        ADD_FAILURE() << "no error";
      } catch (const ClientError& e) {
        EXPECT_EQ(e.code(), c.code) << e.what();
      }
      EXPECT_TRUE(client.IsConnected());
      EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
    }
    // Just under the frame: answered whole.
    EXPECT_EQ(
        client.Query("select hex(zeroblob(25000)) as t from TIMMAC a, TIMMAC b, TIMMAC c, TIMMAC d")
            .rows.size(),
        81u);
  }
}

}  // namespace
}  // namespace dataserver
