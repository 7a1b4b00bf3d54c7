// The terminals' real-time events: the registration mask and the punch events they send
// unasked, in every layout firmware uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/network/protocol.h"

namespace attendance::network {

namespace command {
// Registers for events (a 32-bit mask; 0 unregisters); also the command of every event packet.
inline constexpr std::uint16_t kRegisterEvents = 500;
}  // namespace command

// The mask bit that asks for punches, and the event code an event packet carries in its session
// field for a punch.
inline constexpr std::uint32_t kEventAttendance = 1;
inline constexpr std::uint16_t kEventCodeAttendance = 1;

std::vector<std::uint8_t> EncodeEventMask(std::uint32_t mask);
// Throws ProtocolError for data shorter than the mask.
std::uint32_t DecodeEventMask(std::span<const std::uint8_t> data);

// Punch event layouts by their size: the user id as text of up to 24 bytes (32 bytes, and the
// same with zero padding after), or as a number (10: 16-bit, 12: 32-bit, 14: 16-bit and four more
// bytes); each ends its punch part in six time bytes (year - 2000, month, day, hour, minute,
// second).
enum class EventLayout : std::size_t {
  kNumber10 = 10,
  kNumber12 = 12,
  kNumber14 = 14,
  kText32 = 32,
  kText36 = 36,
  kText37 = 37,
  kText52 = 52,
};

// Whether an event packet: command 500 and reply number 0.
bool IsEventPacket(const Packet& packet);

// Needs a decimal enrolment number for the number layouts, at most 24 bytes without NUL for the
// text ones, and a year from 2000 to 2255 (ProtocolError otherwise).
std::vector<std::uint8_t> EncodePunchEvent(EventLayout layout, const PunchRecord& punch);
// Decodes by the data's length; throws ProtocolError for a length of no layout. The time parts
// are given as sent, so an impossible date is the store's to refuse.
PunchRecord DecodePunchEvent(std::span<const std::uint8_t> data);

}  // namespace attendance::network
