// The download's reading steps over the network binding, as the cycle makes them, for the tests
// of served terminals.
#pragma once

#include <cstdint>
#include <vector>

#include "attendance/terminal/network/network_terminal.h"
#include "attendance/terminal/simulated_terminal.h"

namespace sim {

struct Read {
  bool opened = false;
  std::int32_t count = -1;
  bool loaded = false;
  std::vector<attendance::SimulatedPunch> records;
};

// Opens the terminal at 127.0.0.1:`port`, reads its count and every record of machine 1, and
// leaves the link open for what the test does next.
inline Read ReadAll(attendance::network::NetworkTerminal& terminal, std::uint16_t port) {
  Read read;
  read.opened = terminal.OpenNetworkLink("127.0.0.1", port);
  if (!read.opened) return read;
  terminal.PostConnectCall(1, 65535);
  terminal.SetDeviceEnabled(1, false);
  terminal.ReadStatus(1, 6, read.count);
  read.loaded = terminal.LoadAttendanceLog(1);
  if (read.loaded && terminal.UsesTextEnrolment(1)) {
    attendance::SimulatedPunch punch;
    std::int32_t extra = 0;
    while (terminal.NextRecordText(1, punch.enrolment_text, extra, extra, punch.time.year,
                                   punch.time.month, punch.time.day, punch.time.hour,
                                   punch.time.minute, punch.time.second, extra))
      read.records.push_back(punch);
  }
  return read;
}

}  // namespace sim
