// The engine's TCP connection: blocking calls, each bounded by a no-progress time-out and, when
// one is set, by an overall deadline.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace upgrade {

// The connection failed, was closed by the peer, made no progress within the time-out, or did
// not finish before the deadline. The link is closed afterwards.
class TransportError : public std::runtime_error {
 public:
  enum class Kind { kFailed, kSilent, kPastDeadline };
  TransportError(const std::string& message, Kind kind)
      : std::runtime_error(message), kind_(kind) {}
  bool TimedOut() const { return kind_ == Kind::kSilent; }
  bool PastDeadline() const { return kind_ == Kind::kPastDeadline; }

 private:
  Kind kind_;
};

class TcpLink {
 public:
  explicit TcpLink(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Resolves the host and connects; false on any failure (unknown host, refused, time-out).
  bool Connect(const std::string& host, int32_t port);
  bool Connected() const { return socket_.is_open(); }
  void Close();
  // Every later wait ends by `deadline` at the latest; none: only the time-out bounds them.
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    deadline_ = deadline;
  }

  // Sends all the bytes of both parts; raises TransportError.
  void Write(const void* head, size_t head_size, const void* body, size_t body_size);
  // Reads at least one and at most `size` bytes (whatever has arrived) and returns the count; the
  // wait is bounded by the time-out.
  size_t ReadSome(void* data, size_t size);
  // Reads exactly `size` bytes; each wait for more bytes is bounded by the time-out.
  void ReadExact(void* data, size_t size);
  uint8_t ReadByte();
  int32_t ReadInt32();  // big-endian

 private:
  // Runs the started operation until it completes or the time-out passes.
  void Await(const asio::error_code& result, bool& done);

  std::chrono::milliseconds timeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
};

}  // namespace upgrade
