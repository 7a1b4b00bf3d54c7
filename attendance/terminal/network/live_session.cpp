// The network binding's live session: registration for punch events, each event taken and
// acknowledged, downloads in between on the same link, and the session's end.
#include <utility>

#include "attendance/terminal/network/live_event.h"
#include "attendance/terminal/network/network_terminal.h"

namespace attendance::network {

bool NetworkTerminal::RegisterEvents(std::uint32_t mask) {
  return Acknowledged(command::kRegisterEvents, EncodeEventMask(mask));
}

bool NetworkTerminal::OpenLive(const TerminalLink& link) {
  if (!Reach(link)) return false;
  const bool opened = Guarded([&] {
    Connect();
    if (!RegisterEvents(kEventAttendance))
      throw ProtocolError("the terminal refused to send its punches as they come");
    return true;
  });
  if (!opened) link_.reset();
  return opened;
}

std::optional<PunchRecord> NetworkTerminal::NextPunch(std::chrono::milliseconds wait) {
  std::optional<PunchRecord> punch;
  Guarded([&] {
    if (!link_->WaitReadable(wait)) return false;
    const Packet packet = link_->Receive(kMaxPacketData);
    if (!IsEventPacket(packet) || packet.session != kEventCodeAttendance) {
      return false;  // another event, or a late answer: nothing for the session
    }
    // Acknowledged as the terminal's own software does; terminals take it or ignore it.
    link_->Send({command::kAckOk, session_, 0, {}});
    try {
      punch = DecodePunchEvent(packet.data);
    } catch (const ProtocolError& e) {
      Report(std::string("event skipped: ") + e.what());
    }
    return true;
  });
  return punch;
}

bool NetworkTerminal::PauseLive() {
  const bool paused = Guarded([&] {
    if (!RegisterEvents(0)) throw ProtocolError("the terminal refused to stop its events");
    link_->RestartWaitBudget(settings_.wait_budget);
    if (!Acknowledged(command::kDisableDevice))
      throw ProtocolError("the terminal refused to be disabled");
    ReadFreeSizes();
    return true;
  });
  return paused;
}

bool NetworkTerminal::ResumeLive() {
  loaded_.clear();
  next_loaded_ = 0;
  return Guarded([&] {
    link_->RestartWaitBudget(std::nullopt);
    if (!RegisterEvents(kEventAttendance))
      throw ProtocolError("the terminal refused to send its punches as they come");
    return true;
  });
}

void NetworkTerminal::CloseLive() {
  ending_ = true;
  if (Linked()) {
    try {
      SendRequest(command::kRegisterEvents, EncodeEventMask(0));
    } catch (const ProtocolError&) {
      // Close below still ends the link.
    }
  }
  Close();
}

}  // namespace attendance::network
