// Takes clients on a listening socket and hands each to the server, each on a strand of its own.
#pragma once

#include <asio.hpp>
#include <functional>
#include <string>

namespace server_support {

class AcceptLoop {
 public:
  // A new client's socket, bound to a strand of its own, so one connection's handlers never run
  // at the same time while the io_context's threads serve many connections.
  using ClientHandler = std::function<void(asio::ip::tcp::socket)>;
  // One line for the log, without its end of line.
  using LogSink = std::function<void(const std::string&)>;

  // Binds and listens at once, so the caller can report the port (0 asks for a free one);
  // throws asio's system_error when the address cannot be used.
  AcceptLoop(asio::io_context& io, const asio::ip::tcp::endpoint& listen, ClientHandler on_client,
             LogSink log);

  asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }

  // Begins taking clients; runs until the io_context stops.
  void Start() { Accept(); }

 private:
  void Accept();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  ClientHandler on_client_;
  LogSink log_;
  asio::steady_timer retry_timer_;
};

}  // namespace server_support
