// TcpLink: asynchronous asio operations run one at a time under a deadline, so a silent peer
// ends in a TransportError instead of blocking its caller for good.
#include "upgrade/tcp_link.h"

#include <algorithm>
#include <array>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "platform/error_text.h"

namespace upgrade {

// Drops any earlier connection, then tries the resolved endpoints in turn until one accepts.
// Failures that arrive as std::exception become false, with the socket closed again.
bool TcpLink::Connect(const std::string& host, int32_t port) {
  Close();
  try {
    asio::ip::tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(host, std::to_string(port));
    asio::error_code result;
    bool done = false;
    // The handler writes to locals by reference. That holds because Await does not return or throw
    // before the handler has run.
    asio::async_connect(socket_, endpoints,
                        [&](const asio::error_code& error, const asio::ip::tcp::endpoint&) {
                          result = error;
                          done = true;
                        });
    Await(result, done);
    // Sends small writes at once instead of holding them back to be merged with later ones.
    socket_.set_option(asio::ip::tcp::no_delay(true));
    return true;
  } catch (const std::exception&) {
    Close();
    return false;
  }
}

void TcpLink::Close() {
  asio::error_code ignored;
  socket_.close(ignored);
}

// Runs the one operation just started until its handler sets done or the wait ends. The wait is
// the shorter of timeout_ and the time left to deadline_: with a timeout of 30 s and 5 s left it
// is 5 s, and running out is reported as past the deadline, not as silence.
void TcpLink::Await(const asio::error_code& result, bool& done) {
  std::chrono::steady_clock::duration wait = timeout_;
  bool by_deadline = false;
  if (deadline_) {
    const auto left = *deadline_ - std::chrono::steady_clock::now();
    if (left < wait) {
      // A deadline already past leaves a negative time, which is raised to zero.
      wait = std::max(left, std::chrono::steady_clock::duration::zero());
      by_deadline = true;
    }
  }
  // An io_context that ran out of work stays stopped, and without restart the next run would
  // return at once. run_for comes back early when the handler has finished, as no other work is
  // queued.
  io_.restart();
  io_.run_for(wait);
  if (!done) {
    // Closing cancels the operation; its handler must still run before the locals it uses go.
    Close();
    io_.restart();
    io_.run();
    throw TransportError(
        by_deadline ? "past the deadline" : "time-out",
        by_deadline ? TransportError::Kind::kPastDeadline : TransportError::Kind::kSilent);
  }
  if (result) {
    Close();
    throw TransportError(platform::ErrorText(result), TransportError::Kind::kFailed);
  }
}

void TcpLink::Write(const void* head, size_t head_size, const void* body, size_t body_size) {
  if (!Connected()) throw TransportError("not connected", TransportError::Kind::kFailed);
  // Head and body go out in order as one operation, without being copied together, and a single
  // wait covers both.
  const std::array<asio::const_buffer, 2> buffers = {asio::buffer(head, head_size),
                                                     asio::buffer(body, body_size)};
  asio::error_code result;
  bool done = false;
  asio::async_write(socket_, buffers, [&](const asio::error_code& error, size_t) {
    result = error;
    done = true;
  });
  Await(result, done);
}

// Returns as soon as some bytes have arrived, often fewer than size. A peer that closes the
// connection shows up as an error from Await, not as a count of 0.
size_t TcpLink::ReadSome(void* data, size_t size) {
  if (!Connected()) throw TransportError("not connected", TransportError::Kind::kFailed);
  asio::error_code result;
  bool done = false;
  size_t got = 0;
  socket_.async_read_some(asio::buffer(data, size),
                          [&](const asio::error_code& error, size_t count) {
                            result = error;
                            got = count;
                            done = true;
                          });
  Await(result, done);
  return got;
}

void TcpLink::ReadExact(void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  // Each round gets a fresh timeout_, so a slow peer that keeps sending is not cut off by it;
  // deadline_, when set, still bounds the whole read.
  while (size > 0) {
    const size_t got = ReadSome(bytes, size);
    bytes += got;
    size -= got;
  }
}

uint8_t TcpLink::ReadByte() {
  uint8_t byte = 0;
  ReadExact(&byte, 1);
  return byte;
}

int32_t TcpLink::ReadInt32() {
  std::array<uint8_t, 4> bytes;
  ReadExact(bytes.data(), bytes.size());
  // The most significant byte comes first: 00 00 01 02 gives 258. Widening to uint32_t before the
  // shift keeps a high first byte out of the sign bit of an int; ff ff ff fe gives -2.
  return static_cast<int32_t>(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                              uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]});
}

}  // namespace upgrade
