// Accept loop of the upgrade server.
#include "upgrade_server/server.h"

#include <memory>

#include "upgrade_server/connection.h"
#include "upgrade_server/request_log.h"

namespace upgrade_server {

Server::Server(asio::io_context& io, const asio::ip::tcp::endpoint& listen, FileCatalog& catalog,
               std::chrono::seconds idle_limit)
    : io_(io),
      acceptor_(io, listen),
      catalog_(catalog),
      idle_limit_(idle_limit),
      retry_timer_(io) {}

void Server::Accept() {
  acceptor_.async_accept(
      asio::make_strand(io_), [this](std::error_code error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
          // Out of descriptors or memory: wait a little rather than spin, then take clients again.
          LogLine("cannot accept a client: " + error.message());
          retry_timer_.expires_after(std::chrono::milliseconds(200));
          retry_timer_.async_wait([this](std::error_code) { Accept(); });
          return;
        }
        std::make_shared<Connection>(std::move(socket), catalog_, idle_limit_)->Start();
        Accept();
      });
}

}  // namespace upgrade_server
