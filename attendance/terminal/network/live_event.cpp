// Encoding and decoding of the registration mask and of punch events, every length checked.
#include "attendance/terminal/network/live_event.h"

#include <algorithm>
#include <string>

namespace attendance::network {
namespace {

constexpr std::size_t kUserIdTextSize = 24;
constexpr std::size_t kTextTimeAt = 26;  // after the user id, the verify type and the state
constexpr std::size_t kTimeSize = 6;
constexpr std::uint8_t kVerifyFingerprint = 1;

std::size_t TimeAt(EventLayout layout) {
  const auto size = static_cast<std::size_t>(layout);
  return size >= static_cast<std::size_t>(EventLayout::kText32) ? kTextTimeAt : size - kTimeSize;
}

std::uint8_t TimeByte(std::int32_t value, std::int32_t low, std::int32_t high) {
  if (value < low || value > high) throw ProtocolError("a punch time the event cannot hold");
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> EncodeEventMask(std::uint32_t mask) {
  std::vector<std::uint8_t> out(4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(mask >> (8 * i));
  return out;
}

std::uint32_t DecodeEventMask(std::span<const std::uint8_t> data) {
  if (data.size() < 4)
    throw ProtocolError("event registration of " + std::to_string(data.size()) +
                        " bytes, at least 4 expected");
  return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
         std::uint32_t{data[3]} << 24;
}

bool IsEventPacket(const Packet& packet) {
  return packet.command == command::kRegisterEvents && packet.reply == 0;
}

std::vector<std::uint8_t> EncodePunchEvent(EventLayout layout, const PunchRecord& punch) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(layout));
  const std::string& id = punch.enrolment_number;
  switch (layout) {
    case EventLayout::kNumber10:
    case EventLayout::kNumber14: {
      const std::uint32_t number = DecimalEnrolment(id, 0xFFFF, "event layout");
      out[0] = static_cast<std::uint8_t>(number);
      out[1] = static_cast<std::uint8_t>(number >> 8);
      break;
    }
    case EventLayout::kNumber12: {
      const std::uint32_t number = DecimalEnrolment(id, 0xFFFFFFFF, "event layout");
      for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(number >> (8 * i));
      break;
    }
    default: {
      const std::string bytes = TerminalBytes(id);
      if (bytes.size() > kUserIdTextSize || bytes.find('\0') != std::string::npos)
        throw ProtocolError("enrolment number '" + id + "' does not fit the event layout");
      std::copy(bytes.begin(), bytes.end(), out.begin());
      out[kUserIdTextSize] = kVerifyFingerprint;
      break;
    }
  }
  const PunchTime& t = punch.time;
  const std::size_t at = TimeAt(layout);
  out[at] = TimeByte(t.year - 2000, 0, 255);
  out[at + 1] = TimeByte(t.month, 0, 255);
  out[at + 2] = TimeByte(t.day, 0, 255);
  out[at + 3] = TimeByte(t.hour, 0, 255);
  out[at + 4] = TimeByte(t.minute, 0, 255);
  out[at + 5] = TimeByte(t.second, 0, 255);
  return out;
}

PunchRecord DecodePunchEvent(std::span<const std::uint8_t> data) {
  PunchRecord punch;
  std::size_t at = 0;
  switch (static_cast<EventLayout>(data.size())) {
    case EventLayout::kNumber10:
    case EventLayout::kNumber14:
      punch.enrolment_number = std::to_string(data[0] | data[1] << 8);
      break;
    case EventLayout::kNumber12:
      punch.enrolment_number =
          std::to_string(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                         std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
      break;
    case EventLayout::kText32:
    case EventLayout::kText36:
    case EventLayout::kText37:
    case EventLayout::kText52: {
      // In the terminal's code page, as the attendance buffer's text fields.
      punch.enrolment_number = TextAt(data.first(kUserIdTextSize));
      break;
    }
    default:
      throw ProtocolError("punch event of " + std::to_string(data.size()) +
                          " bytes, which no layout has");
  }
  at = TimeAt(static_cast<EventLayout>(data.size()));
  punch.time = {2000 + data[at], data[at + 1], data[at + 2],
                data[at + 3],    data[at + 4], data[at + 5]};
  return punch;
}

}  // namespace attendance::network
