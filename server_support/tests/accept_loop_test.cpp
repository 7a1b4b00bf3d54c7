// The accept loop hands every client on loopback to the server, one after another.
#include "server_support/accept_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace server_support {
namespace {

TEST(AcceptLoop, HandsEachClientOver) {
  asio::io_context io;
  std::vector<asio::ip::tcp::endpoint> peers;
  std::vector<std::string> log;
  AcceptLoop loop(
      io, {asio::ip::make_address("127.0.0.1"), 0},
      [&peers](asio::ip::tcp::socket socket) { peers.push_back(socket.remote_endpoint()); },
      [&log](const std::string& line) { log.push_back(line); });
  ASSERT_NE(loop.LocalEndpoint().port(), 0);
  loop.Start();

  std::vector<asio::ip::tcp::socket> clients;
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(io).connect(loop.LocalEndpoint());
    // Bounded: each accept is one ready handler, so a few turns of the loop deliver it.
    for (int turn = 0; turn < 100 && peers.size() < clients.size(); ++turn) io.poll_one();
  }
  ASSERT_EQ(peers.size(), 3u) << "clients were not handed over";
  for (size_t i = 0; i < clients.size(); ++i) {
    EXPECT_EQ(peers[i], clients[i].local_endpoint());
  }
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace server_support
