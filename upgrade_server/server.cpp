// The upgrade server's listening side: each client gets a connection of its own.
#include "upgrade_server/server.h"

#include <memory>

#include "upgrade_server/connection.h"
#include "upgrade_server/request_log.h"

namespace upgrade_server {

Server::Server(asio::io_context& io, const asio::ip::tcp::endpoint& listen, FileCatalog& catalog,
               std::chrono::seconds idle_limit)
    : catalog_(catalog),
      idle_limit_(idle_limit),
      accept_loop_(
          io, listen,
          [this](asio::ip::tcp::socket socket) {
            std::make_shared<Connection>(std::move(socket), catalog_, idle_limit_, connections_)
                ->Start();
          },
          [](const std::string& line) { LogLine(line); }) {}

}  // namespace upgrade_server
