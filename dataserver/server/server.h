// The dataserver's TCP server: accepts clients, checks their login, serves their requests.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dataserver/server/login_throttle.h"
#include "dataserver/server/prelogin_limit.h"
#include "dataserver/store/statement_shapes.h"
#include "dataserver/store/store.h"
#include "server_support/accept_loop.h"
#include "server_support/connection_count.h"

namespace dataserver {

struct ServerOptions {
  // The database served; each logged-in client gets a session of its own on it.
  std::shared_ptr<const Store> store;
  asio::ip::tcp::endpoint listen;
  // Empty: clients log in without a password.
  std::optional<std::string> password;
  // The time one request may run on the store.
  std::chrono::milliseconds statement_limit{std::chrono::seconds(30)};
  // A logged-in connection silent this long is closed; the client opens a new one when needed.
  std::chrono::milliseconds idle_limit{std::chrono::minutes(30)};
  // Connections beyond this many are closed as they arrive.
  size_t max_connections = 200;
  // What clients may send, whatever the store.
  std::shared_ptr<const StatementShapes> shapes =
      std::make_shared<const StatementShapes>(LexRules::kTsql);
};

// One line for the log, without its end of line. Called from any server thread.
using LogSink = server_support::AcceptLoop::LogSink;

// What every connection of the server shares.
struct ServerShared {
  ServerOptions options;
  LogSink log;
  // The store's work runs here, never on the threads that serve the network, so a slow
  // statement or a writer waiting for the lock holds only its own client.
  asio::thread_pool store_threads;
  LoginThrottle login_throttle;
  // Connections not logged in yet: a few per address, a few dozen in all.
  PreLoginLimit pre_login{16, 64};
  server_support::ConnectionCount connections;

  ServerShared(ServerOptions o, LogSink l);
};

class Server {
 public:
  // Binds and listens at once; throws asio's system_error when the address cannot be used.
  Server(asio::io_context& io, ServerOptions options, LogSink log);
  // Stops every statement still running and waits for the store's threads.
  ~Server();
  asio::ip::tcp::endpoint local_endpoint() const { return accept_loop_.LocalEndpoint(); }

 private:
  void Take(asio::ip::tcp::socket socket);

  // Shared with the connections, which may outlive the server inside the io_context.
  std::shared_ptr<ServerShared> shared_;
  uint64_t next_id_ = 1;
  bool at_limit_ = false;  // the limit's log line is written once per time it is reached
  server_support::AcceptLoop accept_loop_;
};

}  // namespace dataserver
