// Accepting clients: each gets a connection of its own that checks its login and serves it.
#include "dataserver/server/server.h"

#include "dataserver/server/connection.h"

namespace dataserver {

Server::Server(asio::io_context& io, ServerOptions options, LogSink log)
    : options_(std::move(options)),
      log_(std::move(log)),
      accept_loop_(
          io, options_.listen,
          [this](asio::ip::tcp::socket socket) {
            std::make_shared<Connection>(std::move(socket), next_id_++, options_, log_)->Start();
          },
          log_) {
  accept_loop_.Start();
}

}  // namespace dataserver
