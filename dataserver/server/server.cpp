// Accepting clients up to the connection limit: each gets a connection of its own.
#include "dataserver/server/server.h"

#include <algorithm>

#include "dataserver/server/connection.h"
#include "dataserver/store/statement_clock.h"

namespace dataserver {
namespace {

// Threads for the store: enough that slow clients rarely wait for one another; each client
// uses at most one at a time, as it sends a request only after the answer to the last.
size_t StoreThreads(size_t max_connections) {
  return std::clamp<size_t>(max_connections, 1, 32);
}

}  // namespace

ServerShared::ServerShared(ServerOptions o, LogSink l)
    : options(std::move(o)),
      log(std::move(l)),
      store_threads(StoreThreads(options.max_connections)) {}

Server::Server(asio::io_context& io, ServerOptions options, LogSink log)
    : shared_(std::make_shared<ServerShared>(std::move(options), log)),
      accept_loop_(
          io, shared_->options.listen,
          [this](asio::ip::tcp::socket socket) { Take(std::move(socket)); }, log) {
  accept_loop_.Start();
}

Server::~Server() {
  StopAllStatements();
  shared_->store_threads.join();
}

// Runs on the accepting thread only, one client at a time.
void Server::Take(asio::ip::tcp::socket socket) {
  const size_t open = shared_->connections.Current();
  if (open >= shared_->options.max_connections) {
    if (!at_limit_) {
      shared_->log("connection limit of " + std::to_string(shared_->options.max_connections) +
                   " reached: new clients are turned away until connections end");
      at_limit_ = true;
    }
    std::error_code ignored;
    socket.close(ignored);
    return;
  }
  if (at_limit_ && open + 1 < shared_->options.max_connections) {
    shared_->log("below the connection limit again");
    at_limit_ = false;
  }
  std::make_shared<Connection>(std::move(socket), next_id_++, shared_)->Start();
}

}  // namespace dataserver
