// Arbitrary bytes as the data of an event packet: a punch event and a registration mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "attendance/terminal/network/live_event.h"

namespace net = attendance::network;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const attendance::PunchRecord punch = net::DecodePunchEvent(bytes);
    // 24 bytes of the terminal's code page at most: as UTF-8, or a byte written as \xNN.
    if (punch.enrolment_number.size() > 24 * 4 || punch.time.year < 2000 ||
        punch.time.year > 2255) {
      std::abort();
    }
  } catch (const net::ProtocolError&) {
  }
  try {
    net::DecodeEventMask(bytes);
  } catch (const net::ProtocolError&) {
  }
  return 0;
}
