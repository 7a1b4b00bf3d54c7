// One link to a terminal over TCP (packets behind their prefix) or UDP (a packet a datagram),
// every wait bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "attendance/terminal/network/protocol.h"

namespace attendance::network {

enum class Transport { kTcp, kUdp };

class PacketLink {
 public:
  PacketLink(Transport transport, std::chrono::milliseconds connect_timeout,
             std::chrono::milliseconds reply_timeout);
  ~PacketLink();
  PacketLink(const PacketLink&) = delete;
  PacketLink& operator=(const PacketLink&) = delete;

  // Throws ProtocolError naming what failed (unknown host, refused, no answer in time).
  void Open(const std::string& host, std::int32_t port);
  void Close();
  bool IsOpen() const;

  void Send(const Packet& packet);
  // The next packet, with at most `max_data` bytes of data; throws ProtocolError for a packet
  // that is short, oversized or badly checked, for a closed link and for a time-out.
  Packet Receive(std::size_t max_data);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace attendance::network
