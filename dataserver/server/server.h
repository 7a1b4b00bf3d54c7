// The dataserver's TCP server: accepts clients, checks their login, serves their requests.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dataserver {

struct ServerOptions {
  std::string db_path;
  asio::ip::tcp::endpoint listen;
  // Empty: clients log in without a password.
  std::optional<std::string> password;
};

// One line for the log, without its end of line. Called from any server thread.
using LogSink = std::function<void(const std::string&)>;

class Server {
 public:
  // Binds and listens at once; throws asio's system_error when the address cannot be used.
  Server(asio::io_context& io, ServerOptions options, LogSink log);
  asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }

 private:
  void Accept();

  asio::io_context& io_;
  ServerOptions options_;
  LogSink log_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  uint64_t next_id_ = 1;
};

}  // namespace dataserver
