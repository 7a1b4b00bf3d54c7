// A scripted upgrade server on loopback that speaks raw bytes, for byte-exact engine tests.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upgrade::testing {

class RawPeer {
 public:
  using Socket = asio::ip::tcp::socket;
  using Script = std::function<void(RawPeer&, Socket&)>;

  // Listens on 127.0.0.1, port chosen by the system; runs the script on the first connection.
  explicit RawPeer(Script script) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this, script = std::move(script)] {
      Socket socket(io_);
      asio::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      try {
        script(*this, socket);
      } catch (const std::exception&) {
        // The engine hung up: the script simply ends there.
      }
    });
  }

  ~RawPeer() {
    stopping_ = true;
    // A connection of our own ends an accept that nobody else answered.
    asio::error_code ignored;
    Socket wake(io_);
    wake.connect({asio::ip::make_address("127.0.0.1"), Port()}, ignored);
    thread_.join();
  }

  uint16_t Port() const { return acceptor_.local_endpoint().port(); }

  // Reads one request; returns its bytes, length prefix included, and keeps them for the test.
  std::string ReadRequest(Socket& socket) {
    std::string head(4, '\0');
    asio::read(socket, asio::buffer(head));
    const uint32_t length = uint32_t{static_cast<uint8_t>(head[0])} << 24 |
                            uint32_t{static_cast<uint8_t>(head[1])} << 16 |
                            uint32_t{static_cast<uint8_t>(head[2])} << 8 |
                            uint32_t{static_cast<uint8_t>(head[3])};
    std::string body(length, '\0');
    asio::read(socket, asio::buffer(body));
    std::lock_guard lock(mutex_);
    requests_.push_back(head + body);
    return requests_.back();
  }

  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static std::string Int32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 8), static_cast<char>(bits)};
  }

  // Status, length, text and the one byte after it that is not part of the text.
  static void SendList(Socket& socket, uint8_t status, const std::string& text) {
    Send(socket, std::string(1, static_cast<char>(status)) +
                     Int32(static_cast<int32_t>(text.size() + 1)) + text + '\0');
  }

  static void SendFile(Socket& socket, const std::string& content) {
    Send(socket, "\x01" + Int32(static_cast<int32_t>(content.size())) + content);
  }

  static void Send(Socket& socket, const std::string& bytes) {
    asio::write(socket, asio::buffer(bytes));
  }

  // Waits until the engine closes its end.
  static void ReadUntilClosed(Socket& socket) {
    char sink[256];
    for (;;) socket.read_some(asio::buffer(sink));
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace upgrade::testing
