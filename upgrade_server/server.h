// The listening side: accepts clients and gives each its own connection.
#pragma once

#include <asio.hpp>
#include <chrono>

#include "upgrade_server/file_catalog.h"

namespace upgrade_server {

class Server {
 public:
  // Binds and listens at once, so the caller can report the port (0 asks for a free one).
  Server(asio::io_context& io, const asio::ip::tcp::endpoint& listen, FileCatalog& catalog,
         std::chrono::seconds idle_limit);

  asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }

  void Start() { Accept(); }

 private:
  void Accept();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  FileCatalog& catalog_;
  const std::chrono::seconds idle_limit_;
  asio::steady_timer retry_timer_;
};

}  // namespace upgrade_server
