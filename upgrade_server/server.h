// The listening side: accepts clients and gives each its own connection.
#pragma once

#include <asio.hpp>
#include <chrono>

#include "server_support/accept_loop.h"
#include "server_support/connection_count.h"
#include "upgrade_server/file_catalog.h"

namespace upgrade_server {

class Server {
 public:
  // Binds and listens at once, so the caller can report the port (0 asks for a free one).
  Server(asio::io_context& io, const asio::ip::tcp::endpoint& listen, FileCatalog& catalog,
         std::chrono::seconds idle_limit);

  asio::ip::tcp::endpoint LocalEndpoint() const { return accept_loop_.LocalEndpoint(); }

  void Start() { accept_loop_.Start(); }

 private:
  FileCatalog& catalog_;
  const std::chrono::seconds idle_limit_;
  server_support::ConnectionCount connections_;
  server_support::AcceptLoop accept_loop_;
};

}  // namespace upgrade_server
