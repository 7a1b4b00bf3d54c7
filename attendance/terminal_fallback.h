// The terminal binding of the Windows download programs: the maker's SDK control when it could be
// created, else the terminals' own network protocol for "TCP/IP" terminals, said once in the log.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "attendance/download_view.h"
#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/network/network_terminal.h"

namespace attendance {

class TerminalFallback {
 public:
  // Log lines go to `view` after the time of `clock`, as the cycle's own lines do. Both must
  // outlive this object. `settings`: those of the network binding (its stop request above all).
  // `announce`: log the choice of the network binding (a parallel worker leaves it to the
  // program, which said it once).
  TerminalFallback(DownloadView& view, DownloadClock& clock, network::NetworkSettings settings = {},
                   bool announce = true)
      : view_(view), clock_(clock), settings_(std::move(settings)), announce_(announce) {}

  // `sdk` itself when it is available; otherwise the network binding, whose choice is logged the
  // first time and whose terminal failures are logged as they happen.
  AttendanceTerminal& Choose(AttendanceTerminal& sdk, bool sdk_available);

 private:
  void Log(const std::string& text);

  DownloadView& view_;
  DownloadClock& clock_;
  network::NetworkSettings settings_;
  bool announce_;
  std::unique_ptr<network::NetworkTerminal> network_;
};

}  // namespace attendance
