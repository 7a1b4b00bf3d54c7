// The built upgrade-server program started for a test, and a raw protocol peer to talk to it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace upgrade_server::testing {

// Starts `upgrade-server serve` on 127.0.0.1:0 with its standard error in a fresh `log_file`,
// reads the port it prints, ends it by pid with the object.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& root, const std::vector<std::string>& extra_args,
                const std::filesystem::path& log_file);

  uint16_t port() const { return port_; }
  int pid() const { return process_.id(); }

 private:
  test_support::ChildProcess process_;
  uint16_t port_ = 0;
};

// Output of `upgrade-server ARGS` (standard output only); a run past a minute is ended and its
// output stops short.
std::string RunProgram(const std::vector<std::string>& args);

// A client speaking raw bytes; every read gives up after a time-out instead of hanging the test.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port);

  void Send(const std::string& bytes);
  // Exactly n bytes; fails the read (throws) on time-out or end of stream.
  std::string Read(size_t n, std::chrono::seconds limit = std::chrono::seconds(10));
  // True when the server ends the connection within `limit` without sending anything.
  bool ClosedByServer(std::chrono::seconds limit);

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

// 00 00 00 01 00, and 4-byte length + 01 + name.
std::string ListRequest();
std::string FileRequest(const std::string& name);
std::string BigEndian(uint32_t value);

}  // namespace upgrade_server::testing
