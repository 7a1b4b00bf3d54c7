// One link to a terminal over TCP (packets behind their prefix) or UDP (a packet a datagram),
// every wait bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "attendance/terminal/network/protocol.h"

namespace attendance::network {

enum class Transport { kTcp, kUdp };

// Answers true once the program is asked to stop; looked at while waiting for the terminal.
using StopRequested = std::function<bool()>;

class PacketLink {
 public:
  PacketLink(Transport transport, std::chrono::milliseconds connect_timeout,
             std::chrono::milliseconds reply_timeout, StopRequested stop_requested = {});
  ~PacketLink();
  PacketLink(const PacketLink&) = delete;
  PacketLink& operator=(const PacketLink&) = delete;

  // Throws ProtocolError naming what failed (unknown host, refused, no answer in time).
  void Open(const std::string& host, std::int32_t port);
  void Close();
  bool IsOpen() const;

  // The time the link may spend waiting for the terminal in all, from its opening: a terminal
  // that answers each request in time but ever so slowly ends in an error too. Unlimited until
  // set.
  void SetWaitBudget(std::chrono::milliseconds budget);
  // The same counted afresh from now; none: unlimited again (a live session between downloads).
  void RestartWaitBudget(std::optional<std::chrono::milliseconds> budget);

  // Waits up to `wait` for something to read, or less when a stop is requested; true when there
  // is. Nothing read is lost, and the wait does not count against the budget. Throws
  // ProtocolError for a closed or failed link.
  bool WaitReadable(std::chrono::milliseconds wait);

  void Send(const Packet& packet);
  // The next packet, with at most `max_data` bytes of data; throws ProtocolError for a packet
  // that is short, oversized or badly checked, for a closed link and for a time-out.
  Packet Receive(std::size_t max_data);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace attendance::network
