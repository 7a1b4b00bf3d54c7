// One client connection: the login handshake, then request after request on its own session.
#pragma once

#include <array>
#include <asio.hpp>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/server/server.h"
#include "dataserver/store/store.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// The socket's executor is a strand, so the connection's network handlers never run at once;
// its store work runs on the server's store threads, one window of requests at a time. After
// login the connection reads requests while earlier ones run, up to the window the login agreed
// (one on a link of the older version), and writes their answers in order.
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
  // The request loop after login.
  void ReadNext();
  void Take(Message request, size_t bytes);
  void ServeWaiting();
  // Queues a frame to write after those before it.
  void Answer(const Message& answer);
  void WriteNext();
  // Requests read and not yet answered on the wire.
  size_t Outstanding() const { return waiting_.size() + in_store_ + outbox_.size(); }
  void WatchIdle();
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
  uint8_t version_ = kOldestProtocolVersion;  // of the login, for every answer
  size_t window_ = 1;
  bool reading_ = false;
  bool writing_ = false;
  bool login_read_ = false;  // no frame is read after the login until it is accepted
  bool closing_ = false;     // the last frame is queued: the connection closes once it is written
  std::vector<Message> waiting_;
  size_t waiting_bytes_ = 0;  // of the requests waiting or running
  size_t in_store_ = 0;
  size_t in_store_bytes_ = 0;
  std::deque<std::vector<uint8_t>> outbox_;
  std::unique_ptr<StoreSession> session_;
  std::array<uint8_t, kFrameHeaderBytes> header_{};
  std::vector<uint8_t> payload_;
};

}  // namespace dataserver
