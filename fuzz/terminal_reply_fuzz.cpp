// Arbitrary bytes as what a network terminal sends: a TCP prefix, a packet, a free-sizes reply,
// a prepared size, and an attendance buffer read with a record count from the first byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "attendance/terminal/network/protocol.h"

namespace net = attendance::network;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size >= net::kTcpPrefixSize) {
    try {
      std::array<std::uint8_t, net::kTcpPrefixSize> prefix;
      std::copy(bytes.begin(), bytes.begin() + prefix.size(), prefix.begin());
      if (net::DecodeTcpPrefix(prefix, 4096) > 4096) std::abort();
    } catch (const net::ProtocolError&) {
    }
  }
  try {
    const net::Packet packet = net::DecodePacket(bytes);
    // A packet taken must encode back to the same bytes under one of the readings.
    const std::vector<std::uint8_t> same(bytes.begin(), bytes.end());
    if (net::EncodePacket(packet) != same &&
        net::EncodePacket(packet, net::ChecksumReading::kPlain) != same)
      std::abort();
  } catch (const net::ProtocolError&) {
  }
  try {
    const net::FreeSizes sizes = net::DecodeFreeSizes(bytes);
    if (sizes.records < 0 || sizes.records > net::kMaxRecords || sizes.users < 0 ||
        sizes.users > net::kMaxUsers)
      std::abort();
  } catch (const net::ProtocolError&) {
  }
  try {
    net::PreparedSizeOf(bytes);
  } catch (const net::ProtocolError&) {
  }
  if (size > 0) {
    try {
      const std::int32_t count = bytes[0];
      const auto records = net::DecodeAttendanceBuffer(bytes.subspan(1), count);
      if (records.size() != static_cast<std::size_t>(count)) std::abort();
      for (const auto& record : records) {
        if (record.time.month < 1 || record.time.month > 12 || record.time.day < 1 ||
            record.time.day > 31)
          std::abort();
      }
    } catch (const net::ProtocolError&) {
    }
    try {
      const std::int32_t count = bytes[0];
      if (net::DecodeUserTable(bytes.subspan(1), count).size() != static_cast<std::size_t>(count))
        std::abort();
    } catch (const net::ProtocolError&) {
    }
  }
  return 0;
}
