// The download's reading steps over the network binding, as the cycle makes them, for the tests
// of served terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "attendance/terminal/network/network_terminal.h"
#include "sim/terminal/simulated_terminal.h"

namespace sim {

struct Read {
  bool opened = false;
  std::int32_t count = -1;
  bool loaded = false;
  std::vector<sim::SimulatedPunch> records;
};

// Opens the terminal at 127.0.0.1:`port`, reads its count and every record of machine 1, and
// leaves the link open for what the test does next.
inline Read ReadAll(attendance::network::NetworkTerminal& terminal, std::uint16_t port) {
  Read read;
  read.opened = terminal.Open({attendance::LinkKind::kNetwork, 1, "127.0.0.1", port});
  if (!read.opened) return read;
  terminal.SetEnabled(1, false);
  read.count = terminal.RecordCount(1).value_or(-1);
  read.loaded = terminal.LoadRecords(1);
  if (read.loaded) {
    while (const auto record = terminal.NextRecord(1))
      read.records.push_back({record->enrolment_number, 0, record->time});
  }
  return read;
}

}  // namespace sim
