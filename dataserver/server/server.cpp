// Accepting clients: each socket gets a strand of its own, so one connection's handlers never
// run at the same time while the io_context's threads serve many connections.
#include "dataserver/server/server.h"

#include "dataserver/server/connection.h"

namespace dataserver {
namespace {

constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(200);

}  // namespace

Server::Server(asio::io_context& io, ServerOptions options, LogSink log)
    : io_(io),
      options_(std::move(options)),
      log_(std::move(log)),
      acceptor_(io, options_.listen),
      retry_timer_(io) {
  Accept();
}

void Server::Accept() {
  acceptor_.async_accept(
      asio::make_strand(io_), [this](std::error_code error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
          // Out of descriptors or memory: the waiting client would fail again at once, so wait a
          // little rather than spin and flood the log, then take clients again.
          log_("accept failed: " + error.message());
          retry_timer_.expires_after(kAcceptRetryDelay);
          retry_timer_.async_wait([this](std::error_code) { Accept(); });
          return;
        }
        std::make_shared<Connection>(std::move(socket), next_id_++, options_, log_)->Start();
        Accept();
      });
}

}  // namespace dataserver
