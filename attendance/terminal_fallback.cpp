// Choosing the terminal binding once, and logging the choice and the network terminal's failures.
#include "attendance/terminal_fallback.h"

#include "attendance/attendance_texts.h"

namespace attendance {

AttendanceTerminal& TerminalFallback::Choose(AttendanceTerminal& sdk, bool sdk_available) {
  if (sdk_available) return sdk;
  if (!network_) {
    network_ = std::make_unique<network::NetworkTerminal>(
        settings_, [this](const std::string& line) { Log(" " + line); });
    if (announce_) Log(std::string(texts::kLogSdkMissingNetworkUsed));
  }
  return *network_;
}

void TerminalFallback::Log(const std::string& text) {
  view_.AppendLog(clock_.Text(clock_.Now()) + text);
}

}  // namespace attendance
