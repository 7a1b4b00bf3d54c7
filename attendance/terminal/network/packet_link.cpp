// PacketLink over asio: each operation runs on a private context until it completes or its
// time-out passes, so a silent terminal ends in an error instead of blocking the cycle.
#include "attendance/terminal/network/packet_link.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error_text.h"

namespace attendance::network {

class PacketLink::Impl {
 public:
  Impl(Transport transport, std::chrono::milliseconds connect_timeout,
       std::chrono::milliseconds reply_timeout, StopRequested stop_requested)
      : transport_(transport),
        connect_timeout_(connect_timeout),
        reply_timeout_(reply_timeout),
        stop_requested_(std::move(stop_requested)) {}

  // To be called after Open, which drops any budget set before. The time already spent on
  // resolving and connecting counts against it.
  void SetWaitBudget(std::chrono::milliseconds budget) { budget_ = budget; }

  void RestartWaitBudget(std::optional<std::chrono::milliseconds> budget) {
    waited_ = {};
    budget_ = budget;
  }

  bool WaitReadable(std::chrono::milliseconds wait) {
    if (!IsOpen()) throw ProtocolError("the link is closed");
    std::error_code result = asio::error::would_block;
    const auto done = [&](std::error_code error) { result = error; };
    if (transport_ == Transport::kTcp) {
      tcp_.async_wait(asio::ip::tcp::socket::wait_read, done);
    } else {
      udp_.async_wait(asio::ip::udp::socket::wait_read, done);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + wait;
    for (Clock::time_point now = Clock::now();
         result == asio::error::would_block && now < end && !(stop_requested_ && stop_requested_());
         now = Clock::now()) {
      io_.restart();
      io_.run_for(std::min<Clock::duration>(kSlice, end - now));
    }
    if (result == asio::error::would_block) {
      // Cancelling a wait takes nothing from the socket.
      std::error_code ignored;
      if (transport_ == Transport::kTcp) {
        tcp_.cancel(ignored);
      } else {
        udp_.cancel(ignored);
      }
      io_.restart();
      io_.run();
      return false;
    }
    if (result) {
      Close();
      throw ProtocolError("the link to the terminal failed: " + platform::ErrorText(result));
    }
    return true;
  }

  void Open(const std::string& host, std::int32_t port) {
    Close();
    // The budget belongs to one link: neither the time nor the limit of the previous terminal may
    // carry over.
    waited_ = {};
    budget_.reset();
    // would_block marks the operation as still pending; the handler replaces it with the outcome,
    // success included.
    std::error_code result = asio::error::would_block;
    const std::string where = host + ":" + std::to_string(port);
    if (transport_ == Transport::kTcp) {
      asio::ip::tcp::resolver resolver(io_);
      asio::ip::tcp::resolver::results_type endpoints;
      resolver.async_resolve(host, std::to_string(port), [&](std::error_code error, auto found) {
        result = error;
        endpoints = std::move(found);
      });
      Run(result, connect_timeout_, "cannot resolve " + host);
      // Marked pending again, since the resolver left success here and Run would otherwise return
      // before the connection is made.
      result = asio::error::would_block;
      // Tries the resolved endpoints in turn, all within one connect time-out; resolving had a
      // time-out of its own.
      asio::async_connect(tcp_, endpoints,
                          [&](std::error_code error, const auto&) { result = error; });
      Run(result, connect_timeout_, "cannot connect to " + where);
      // Without this option small requests may only go out later, so a failure to set it does not
      // fail the open.
      std::error_code ignored;
      tcp_.set_option(asio::ip::tcp::no_delay(true), ignored);
    } else {
      asio::ip::udp::resolver resolver(io_);
      asio::ip::udp::resolver::results_type endpoints;
      resolver.async_resolve(host, std::to_string(port), [&](std::error_code error, auto found) {
        result = error;
        endpoints = std::move(found);
      });
      Run(result, connect_timeout_, "cannot resolve " + host);
      result = asio::error::would_block;
      // Connecting a UDP socket only fixes its peer and sends nothing: success here does not show
      // that a terminal is listening.
      asio::async_connect(udp_, endpoints,
                          [&](std::error_code error, const auto&) { result = error; });
      Run(result, connect_timeout_, "cannot reach " + where);
    }
  }

  void Close() {
    // Closing a socket that is not open is harmless, so both are closed whatever the transport. A
    // pending operation on them is cancelled, but its handler runs only when io_ runs again.
    std::error_code ignored;
    tcp_.close(ignored);
    udp_.close(ignored);
  }

  bool IsOpen() const { return tcp_.is_open() || udp_.is_open(); }

  void Send(const Packet& packet) {
    if (!IsOpen()) throw ProtocolError("the link is closed");
    std::error_code result = asio::error::would_block;
    if (transport_ == Transport::kTcp) {
      // asio::buffer only refers to the bytes, so they must stay in place until Run has seen the
      // write complete.
      out_ = EncodeTcpPacket(packet);
      asio::async_write(tcp_, asio::buffer(out_),
                        [&](std::error_code error, std::size_t) { result = error; });
    } else {
      out_ = EncodePacket(packet);
      udp_.async_send(asio::buffer(out_),
                      [&](std::error_code error, std::size_t) { result = error; });
    }
    Run(result, reply_timeout_, "cannot send to the terminal");
  }

  Packet Receive(std::size_t max_data) {
    if (!IsOpen()) throw ProtocolError("the link is closed");
    max_data = std::min(max_data, kMaxPacketData);
    std::error_code result = asio::error::would_block;
    if (transport_ == Transport::kTcp) {
      std::array<std::uint8_t, kTcpPrefixSize> prefix{};
      asio::async_read(tcp_, asio::buffer(prefix),
                       [&](std::error_code error, std::size_t) { result = error; });
      Run(result, reply_timeout_, "no reply from the terminal");
      std::array<std::uint8_t, kHeaderSize> header{};
      // DecodeTcpPrefix answers at least kHeaderSize and at most kHeaderSize + max_data, so the
      // subtraction cannot wrap and the allocation stays bounded. A packet without data gives an
      // empty vector.
      std::vector<std::uint8_t> data(DecodeTcpPrefix(prefix, kHeaderSize + max_data) - kHeaderSize);
      // Header and data read apart, so the data needs no copy out of a whole packet.
      const std::array<asio::mutable_buffer, 2> parts = {asio::buffer(header), asio::buffer(data)};
      result = asio::error::would_block;
      asio::async_read(tcp_, parts, [&](std::error_code error, std::size_t) { result = error; });
      Run(result, reply_timeout_, "reply from the terminal cut short");
      return DecodePacket(header, std::move(data));
    }
    // One byte more than allowed tells an oversized datagram from one that just fits.
    in_.resize(kHeaderSize + max_data + 1);
    std::size_t got = 0;
    udp_.async_receive(asio::buffer(in_), [&](std::error_code error, std::size_t count) {
      result = error;
      got = count;
    });
    Run(result, reply_timeout_, "no reply from the terminal");
    // The count reaches past the limit only through the extra byte, which means the datagram was
    // larger than allowed and has been cut.
    if (got > kHeaderSize + max_data)
      throw ProtocolError("packet larger than the " + std::to_string(max_data) +
                          " data bytes expected");
    return DecodePacket(std::span(in_.data(), got));
  }

 private:
  // Runs the started operation until it completes, `timeout` passes, the wait budget is spent
  // or a stop is requested; throws on failure and closes the link then.
  void Run(std::error_code& result, std::chrono::milliseconds timeout, const std::string& what) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + timeout;
    std::string failure;
    // The result is tested before the limits, so an operation that completes in the last slice
    // still counts as done. The budget may end a wait before its time-out: with 59,900 of 60,000
    // ms used, about 100 ms remain.
    for (Clock::time_point now = start; result == asio::error::would_block; now = Clock::now()) {
      if (stop_requested_ && stop_requested_()) {
        failure = what + ": stopped on request";
      } else if (budget_ && waited_ + (now - start) > *budget_) {
        failure = what + ": the terminal took more than the " + std::to_string(budget_->count()) +
                  " ms its records allow";
      } else if (now >= end) {
        failure = what + ": no answer within " + std::to_string(timeout.count()) + " ms";
      } else {
        // A context that ran out of work stays stopped, and run_for would return at once without
        // this.
        io_.restart();
        // The last slice is shortened to meet the deadline: a time-out of 250 ms is waited as 100,
        // 100 and 50.
        io_.run_for(std::min<Clock::duration>(kSlice, end - now));
        continue;
      }
      // Cancelling makes the handler overwrite `result`, so the message thrown is the one composed
      // above.
      Close();
      io_.restart();
      io_.run();  // lets the cancelled operation finish before its locals go away
      waited_ += Clock::now() - start;
      throw ProtocolError(failure);
    }
    waited_ += Clock::now() - start;
    // The operation did complete in time, but with an error such as a refused or dropped
    // connection.
    if (result) {
      Close();
      throw ProtocolError(what + ": " + platform::ErrorText(result));
    }
  }

  // How often a wait looks at the stop request and the budget.
  static constexpr std::chrono::milliseconds kSlice{100};

  Transport transport_;
  std::chrono::milliseconds connect_timeout_;
  std::chrono::milliseconds reply_timeout_;
  StopRequested stop_requested_;
  std::optional<std::chrono::milliseconds> budget_;
  std::chrono::steady_clock::duration waited_{};
  // Declared before the sockets, which are built on it and must be destroyed before it.
  asio::io_context io_;
  asio::ip::tcp::socket tcp_{io_};
  asio::ip::udp::socket udp_{io_};
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> in_;
};

PacketLink::PacketLink(Transport transport, std::chrono::milliseconds connect_timeout,
                       std::chrono::milliseconds reply_timeout, StopRequested stop_requested)
    : impl_(std::make_unique<Impl>(transport, connect_timeout, reply_timeout,
                                   std::move(stop_requested))) {}
void PacketLink::SetWaitBudget(std::chrono::milliseconds budget) {
  impl_->SetWaitBudget(budget);
}
void PacketLink::RestartWaitBudget(std::optional<std::chrono::milliseconds> budget) {
  impl_->RestartWaitBudget(budget);
}
bool PacketLink::WaitReadable(std::chrono::milliseconds wait) {
  return impl_->WaitReadable(wait);
}
PacketLink::~PacketLink() = default;
void PacketLink::Open(const std::string& host, std::int32_t port) {
  impl_->Open(host, port);
}
void PacketLink::Close() {
  impl_->Close();
}
bool PacketLink::IsOpen() const {
  return impl_->IsOpen();
}
void PacketLink::Send(const Packet& packet) {
  impl_->Send(packet);
}
Packet PacketLink::Receive(std::size_t max_data) {
  return impl_->Receive(max_data);
}

}  // namespace attendance::network
