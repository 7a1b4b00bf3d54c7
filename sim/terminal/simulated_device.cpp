// The in-memory terminal: state changes of the SDK's calls, refusals, failures and the call log.
#include "sim/terminal/simulated_device.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sim {
namespace {

std::string Join(std::int32_t a) {
  return std::to_string(a);
}

// Peels off the first number and recurses, ending in the overload above: Join(5, 6) gives "5, 6".
template <typename... Rest>
std::string Join(std::int32_t a, Rest... rest) {
  return std::to_string(a) + ", " + Join(rest...);
}

const char* BoolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

// One counter for each call, indexed by the enum's value, so those values must stay below the size
// of kTerminalCalls.
SimulatedDevice::SimulatedDevice(SimulatedTerminalConfig config)
    : config_(std::move(config)), call_counts_(attendance::kTerminalCalls.size(), 0) {}

// The public calls run this before they look at or change any state. A refused call is therefore
// still logged and counted, and one that is set to fail throws with the device as it was.
void SimulatedDevice::Receive(attendance::TerminalCall call, std::string arguments) {
  const std::string_view name = attendance::TerminalCallName(call);
  std::string logged(name);
  logged.append("(").append(arguments).append(")");
  calls_.push_back(std::move(logged));
  // Counted before the comparison, so the first call is occurrence 1. A failing call uses up its
  // occurrence: with 2 configured, the third call goes through again.
  const int occurrence = ++call_counts_[static_cast<std::size_t>(call)];
  const bool fails = std::any_of(config_.failures.begin(), config_.failures.end(),
                                 [&](const CallFailure& failure) {
                                   return failure.call == call && failure.occurrence == occurrence;
                                 });
  if (fails)
    throw attendance::TerminalCallError("the terminal call " + std::string(name) + " failed");
}

bool SimulatedDevice::Linked(std::int32_t machine_number) const {
  return connected_ && machine_number == config_.machine_number;
}

// A serial open must match machine number and baud rate, a USB open the machine number. A network
// open checks neither; a wrong machine number shows only in the later calls, through Linked.
bool SimulatedDevice::OpenLink(const attendance::TerminalLink& link, std::int32_t baud_rate) {
  bool answers = true;
  switch (link.kind) {
    case attendance::LinkKind::kSerial:
      Receive(attendance::TerminalCall::kOpenSerialLink,
              Join(link.port, link.machine_number, baud_rate));
      answers = link.machine_number == config_.machine_number && baud_rate == config_.baud_rate;
      break;
    case attendance::LinkKind::kNetwork:
      Receive(attendance::TerminalCall::kOpenNetworkLink,
              "\"" + link.address + "\", " + Join(link.port));
      break;
    case attendance::LinkKind::kUsb:
      Receive(attendance::TerminalCall::kOpenUsbLink, Join(link.machine_number));
      answers = link.machine_number == config_.machine_number;
      break;
  }
  // Assigned, not just set on success: a refused open also ends a link that was up before. Records
  // loaded over the earlier link go with it.
  connected_ = answers && !config_.link_refused;
  loaded_.clear();
  next_loaded_ = 0;
  return connected_;
}

bool SimulatedDevice::PostConnectCall(std::int32_t machine_number, std::int32_t value) {
  Receive(attendance::TerminalCall::kPostConnectCall, Join(machine_number, value));
  return Linked(machine_number);
}

bool SimulatedDevice::SetDeviceEnabled(std::int32_t machine_number, bool enabled) {
  Receive(attendance::TerminalCall::kSetDeviceEnabled,
          Join(machine_number) + ", " + BoolText(enabled));
  if (!Linked(machine_number)) return false;
  // Opening and closing a link leave this flag alone, so a terminal disabled and then closed stays
  // disabled.
  enabled_ = enabled;
  return true;
}

std::optional<std::int32_t> SimulatedDevice::ReadStatus(std::int32_t machine_number,
                                                        std::int32_t status_item) {
  Receive(attendance::TerminalCall::kReadStatus, Join(machine_number, status_item));
  if (!Linked(machine_number) || status_item != attendance::kRecordCountStatusItem)
    return std::nullopt;
  // A configured count wins even when it differs from the punches held, such as 5 reported for 3
  // present.
  return config_.reported_count.value_or(static_cast<std::int32_t>(config_.punches.size()));
}

bool SimulatedDevice::LoadAttendanceLog(std::int32_t machine_number) {
  Receive(attendance::TerminalCall::kLoadAttendanceLog, Join(machine_number));
  if (!Linked(machine_number) || config_.load_refused) return false;
  // A copy, so that punches added or cleared during a download do not change what NextPunch hands
  // out.
  loaded_ = config_.punches;
  next_loaded_ = 0;
  return true;
}

bool SimulatedDevice::UsesTextEnrolment(std::int32_t machine_number) {
  Receive(attendance::TerminalCall::kUsesTextEnrolment, Join(machine_number));
  return Linked(machine_number) && config_.mode == EnrolmentMode::kText;
}

std::optional<SimulatedPunch> SimulatedDevice::NextPunch(std::int32_t machine_number,
                                                         EnrolmentMode mode) {
  // The call is logged under the name of the mode asked for, even if the terminal then answers
  // none because it reads in the other mode.
  Receive(mode == EnrolmentMode::kText ? attendance::TerminalCall::kNextRecordText
                                       : attendance::TerminalCall::kNextRecordNumber,
          Join(machine_number));
  if (!Linked(machine_number) || config_.mode != mode || next_loaded_ >= loaded_.size())
    return std::nullopt;
  // The position moves only when a punch is delivered; past the end the answer stays none until
  // the next load.
  return loaded_[next_loaded_++];
}

bool SimulatedDevice::ClearAttendanceLog(std::int32_t machine_number) {
  Receive(attendance::TerminalCall::kClearAttendanceLog, Join(machine_number));
  if (!Linked(machine_number)) return false;
  // `loaded_` is kept, so records already loaded can still be read after the clear. Dropping the
  // configured count lets ReadStatus answer 0.
  config_.punches.clear();
  config_.reported_count.reset();
  return true;
}

bool SimulatedDevice::PostDownloadCall(std::int32_t machine_number) {
  Receive(attendance::TerminalCall::kPostDownloadCall, Join(machine_number));
  return Linked(machine_number);
}

bool SimulatedDevice::CloseLink() {
  Receive(attendance::TerminalCall::kCloseLink, "");
  // Tells whether a link was open, so a second close answers false. If the close is set to fail,
  // Receive has already thrown and the link stays up.
  const bool was_connected = connected_;
  connected_ = false;
  loaded_.clear();
  next_loaded_ = 0;
  return was_connected;
}

}  // namespace sim
