// The dataserver's TCP server: accepts clients, checks their login, serves their requests.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dataserver/store/store.h"
#include "server_support/accept_loop.h"

namespace dataserver {

struct ServerOptions {
  // The database served; each logged-in client gets a session of its own on it.
  std::shared_ptr<const Store> store;
  asio::ip::tcp::endpoint listen;
  // Empty: clients log in without a password.
  std::optional<std::string> password;
};

// One line for the log, without its end of line. Called from any server thread.
using LogSink = server_support::AcceptLoop::LogSink;

class Server {
 public:
  // Binds and listens at once; throws asio's system_error when the address cannot be used.
  Server(asio::io_context& io, ServerOptions options, LogSink log);
  asio::ip::tcp::endpoint local_endpoint() const { return accept_loop_.LocalEndpoint(); }

 private:
  ServerOptions options_;
  LogSink log_;
  uint64_t next_id_ = 1;
  server_support::AcceptLoop accept_loop_;
};

}  // namespace dataserver
