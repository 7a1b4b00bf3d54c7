// What the tests against the running dataserver program share: a demo database in a scratch
// folder, the server on it with its log, and the options a client connects to it with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataserver/client/client.h"
#include "dataserver/tests/server_process.h"
#include "tests/support/scratch_folder.h"

namespace dataserver::testing {

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunDataserver({"init-demo", db_}), 0); }

  // Starts the server on the demo database, admitting the tests' own statements; one started
  // before ends.
  void StartServer(const std::vector<std::string>& extra = {}, const Environment& env = {},
                   const std::string& listen = "127.0.0.1:0", int descriptor_limit = 0) {
    StartBareServer(WithTestShapes(extra), env, listen, descriptor_limit);
  }
  // Starts the server admitting only what the programs send and what `extra` adds.
  void StartBareServer(const std::vector<std::string>& extra = {}, const Environment& env = {},
                       const std::string& listen = "127.0.0.1:0", int descriptor_limit = 0) {
    server_.reset();
    server_ = std::make_unique<ServerProcess>(db_, log_, listen, extra, env, descriptor_limit);
  }

  ConnectOptions Options(const std::string& password = "") const {
    ConnectOptions o;
    o.port = server_->port();
    o.password = password;
    o.timeout = std::chrono::seconds(10);
    return o;
  }

  std::string ServerLog() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::ScratchFolder scratch_{"dataserver-it"};
  const std::filesystem::path& dir_ = scratch_.root();
  const std::string db_ = scratch_.Path("hrm.db"), log_ = scratch_.Path("server.log");
  // Ended before its folder goes.
  std::unique_ptr<ServerProcess> server_;
};

}  // namespace dataserver::testing
