// One client connection: the login handshake, then request after request on its own session.
#pragma once

#include <array>
#include <asio.hpp>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/server/server.h"
#include "dataserver/store/store.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// The socket's executor is a strand, so the connection's network handlers never run at once;
// its store work runs on the server's store threads, one request at a time.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, uint64_t id, std::shared_ptr<ServerShared> shared);
  ~Connection();
  void Start();

 private:
  void ReadHeader();
  void ReadPayload(size_t length);
  void Handle(const Message& message);
  void CheckLogin(const Login& login);
  // Runs `work` on a store thread and sends what it returns.
  void OnStore(std::function<Message()> work);
  Message Serve(const Message& request);
  void Reply(const Message& message);
  // Sends an error frame, logs it and closes the connection once it is written.
  void Fail(int32_t code, const std::string& message);
  void Close(const std::string& why = "");
  void Log(const std::string& line) const;

  asio::ip::tcp::socket socket_;
  std::shared_ptr<ServerShared> shared_;
  server_support::ConnectionCount::Token counted_;
  // The login time-out before login, the idle time-out after it.
  asio::steady_timer timer_;
  asio::steady_timer login_delay_;
  uint64_t id_;
  std::string address_;
  std::array<uint8_t, kNonceBytes> nonce_{};
  bool logged_in_ = false;
  bool awaiting_request_ = false;
  std::unique_ptr<StoreSession> session_;
  std::array<uint8_t, kFrameHeaderBytes> header_{};
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> out_;
};

}  // namespace dataserver
