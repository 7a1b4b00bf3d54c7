// The accept loop and its pause after a failed accept.
#include "server_support/accept_loop.h"

#include <chrono>
#include <utility>

#include "platform/error_text.h"

namespace server_support {
namespace {

constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(200);

}  // namespace

AcceptLoop::AcceptLoop(asio::io_context& io, const asio::ip::tcp::endpoint& listen,
                       ClientHandler on_client, LogSink log)
    : io_(io),
      acceptor_(io, listen),
      on_client_(std::move(on_client)),
      log_(std::move(log)),
      retry_timer_(io) {}

void AcceptLoop::Accept() {
  acceptor_.async_accept(asio::make_strand(io_),
                         [this](std::error_code error, asio::ip::tcp::socket socket) {
                           if (error == asio::error::operation_aborted) return;
                           if (error) {
                             // Out of descriptors or memory: the waiting client would fail again at
                             // once, so wait a little rather than spin and flood the log, then take
                             // clients again.
                             log_("accept failed: " + platform::ErrorText(error));
                             retry_timer_.expires_after(kAcceptRetryDelay);
                             retry_timer_.async_wait([this](std::error_code) { Accept(); });
                             return;
                           }
                           on_client_(std::move(socket));
                           Accept();
                         });
}

}  // namespace server_support
