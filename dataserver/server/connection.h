// One client connection: the login handshake, then request after request on its own session.
#pragma once

#include <array>
#include <asio.hpp>
#include <memory>
#include <vector>

#include "dataserver/server/server.h"
#include "dataserver/store/store.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, uint64_t id, const ServerOptions& options, LogSink log);
  void Start();

 private:
  void ReadHeader();
  void ReadPayload(size_t length);
  void Handle(const Message& message);
  Message Serve(const Message& request);
  void Reply(const Message& message);
  // Sends an error frame, logs it and closes the connection once it is written.
  void Fail(int32_t code, const std::string& message);
  void Close();
  void Log(const std::string& line) const;

  asio::ip::tcp::socket socket_;
  asio::steady_timer login_timer_;
  uint64_t id_;
  const ServerOptions& options_;
  LogSink log_;
  std::array<uint8_t, kNonceBytes> nonce_{};
  bool logged_in_ = false;
  std::unique_ptr<StoreSession> session_;
  std::array<uint8_t, kFrameHeaderBytes> header_{};
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> out_;
};

}  // namespace dataserver
