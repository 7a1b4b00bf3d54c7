// Accepting clients: each socket gets a strand of its own, so one connection's handlers never
// run at the same time while the io_context's threads serve many connections.
#include "dataserver/server/server.h"

#include "dataserver/server/connection.h"

namespace dataserver {

Server::Server(asio::io_context& io, ServerOptions options, LogSink log)
    : io_(io), options_(std::move(options)), log_(std::move(log)), acceptor_(io, options_.listen) {
  Accept();
}

void Server::Accept() {
  acceptor_.async_accept(
      asio::make_strand(io_), [this](std::error_code error, asio::ip::tcp::socket socket) {
        if (error) {
          if (error == asio::error::operation_aborted) return;
          log_("accept failed: " + error.message());
        } else {
          std::make_shared<Connection>(std::move(socket), next_id_++, options_, log_)->Start();
        }
        Accept();
      });
}

}  // namespace dataserver
