// The in-memory terminal: state changes of the calls, refusals, failures and the call log.
#include "attendance/terminal/simulated_terminal.h"

#include <algorithm>
#include <utility>

namespace attendance {
namespace {

// Ends the recursion of the overload below. It must be declared first: a plain integer argument
// brings in no other scope, so the template finds only what precedes it.
std::string Join(std::int32_t a) {
  return std::to_string(a);
}

// Peels off one number per step, so Join(1, 5, 115200) becomes "1, " + "5, " + "115200".
template <typename... Rest>
std::string Join(std::int32_t a, Rest... rest) {
  return std::to_string(a) + ", " + Join(rest...);
}

// Spells the flag out for the log; passed through Join, a bool would convert to a number and be
// logged as 0 or 1.
const char* BoolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

// One counter per entry of kTerminalCalls. Receive indexes them by enum value, so the table must
// keep one entry for each enumerator.
SimulatedTerminal::SimulatedTerminal(SimulatedTerminalConfig config)
    : config_(std::move(config)), call_counts_(kTerminalCalls.size(), 0) {}

// The terminal calls run through here before they check the link or change state, so a refused
// call is logged and counted like an answered one.
void SimulatedTerminal::Receive(TerminalCall call, std::string arguments) {
  const std::string_view name = TerminalCallName(call);
  std::string logged(name);
  logged.append("(").append(arguments).append(")");
  calls_.push_back(std::move(logged));
  // Occurrences count from 1 for each kind of call separately. As the count only rises here, a
  // configured failure is met once: {kNextRecordText, 2} hits the second such call and not the
  // third.
  const int occurrence = ++call_counts_[static_cast<std::size_t>(call)];
  const bool fails = std::any_of(config_.failures.begin(), config_.failures.end(),
                                 [&](const CallFailure& failure) {
                                   return failure.call == call && failure.occurrence == occurrence;
                                 });
  // Thrown after the log entry and before the caller touches its state, so a failed call shows in
  // the log but has no other effect.
  if (fails) throw TerminalCallError("the terminal call " + std::string(name) + " failed");
}

// Shared end of the three opens. Even a refused open drops the current link and the loaded
// records, while the enabled flag and the punches stay as they were.
bool SimulatedTerminal::Open(bool answers) {
  connected_ = answers && !config_.link_refused;
  loaded_.clear();
  next_loaded_ = 0;
  return connected_;
}

// Needs both an open link and the right number, since a network link opens without naming a
// machine.
bool SimulatedTerminal::Linked(std::int32_t machine_number) const {
  return connected_ && machine_number == config_.machine_number;
}

bool SimulatedTerminal::OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                                       std::int32_t baud_rate) {
  Receive(TerminalCall::kOpenSerialLink, Join(port, machine_number, baud_rate));
  return Open(machine_number == config_.machine_number && baud_rate == config_.baud_rate);
}

bool SimulatedTerminal::OpenNetworkLink(std::string_view address, std::int32_t port) {
  std::string arguments = "\"";
  arguments.append(address).append("\", ").append(Join(port));
  Receive(TerminalCall::kOpenNetworkLink, std::move(arguments));
  // No machine number is given here, so a wrong one shows only when a later call fails in Linked.
  return Open(true);
}

bool SimulatedTerminal::OpenUsbLink(std::int32_t machine_number) {
  Receive(TerminalCall::kOpenUsbLink, Join(machine_number));
  return Open(machine_number == config_.machine_number);
}

bool SimulatedTerminal::PostConnectCall(std::int32_t machine_number, std::int32_t value) {
  Receive(TerminalCall::kPostConnectCall, Join(machine_number, value));
  // The value is only logged; it has no influence on the answer.
  return Linked(machine_number);
}

bool SimulatedTerminal::SetDeviceEnabled(std::int32_t machine_number, bool enabled) {
  Receive(TerminalCall::kSetDeviceEnabled, Join(machine_number) + ", " + BoolText(enabled));
  if (!Linked(machine_number)) return false;
  enabled_ = enabled;
  return true;
}

bool SimulatedTerminal::ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                                   std::int32_t& value) {
  Receive(TerminalCall::kReadStatus, Join(machine_number, status_item));
  // On refusal the caller's value stays untouched.
  if (!Linked(machine_number) || status_item != kRecordCountStatusItem) return false;
  // A configured count wins over the real one, so the terminal can report 3 while holding 2
  // punches.
  value = config_.reported_count.value_or(static_cast<std::int32_t>(config_.punches.size()));
  return true;
}

bool SimulatedTerminal::LoadAttendanceLog(std::int32_t machine_number) {
  Receive(TerminalCall::kLoadAttendanceLog, Join(machine_number));
  // A refused load leaves an earlier load and its reading position in place.
  if (!Linked(machine_number) || config_.load_refused) return false;
  // Reading works on a copy, so punches added or cleared later don't change what this load
  // delivers.
  loaded_ = config_.punches;
  next_loaded_ = 0;
  return true;
}

bool SimulatedTerminal::UsesTextEnrolment(std::int32_t machine_number) {
  Receive(TerminalCall::kUsesTextEnrolment, Join(machine_number));
  // False can mean number mode or no link; the answer alone doesn't tell which.
  return Linked(machine_number) && config_.mode == EnrolmentMode::kText;
}

// Reading in the wrong mode returns null without advancing. The pointer refers into loaded_, so it
// holds only until the next load, open or close.
const SimulatedPunch* SimulatedTerminal::NextLoaded(std::int32_t machine_number,
                                                    EnrolmentMode mode) {
  if (!Linked(machine_number) || config_.mode != mode || next_loaded_ >= loaded_.size())
    return nullptr;
  return &loaded_[next_loaded_++];
}

bool SimulatedTerminal::NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                                       std::int32_t& extra1, std::int32_t& extra2,
                                       std::int32_t& year, std::int32_t& month, std::int32_t& day,
                                       std::int32_t& hour, std::int32_t& minute,
                                       std::int32_t& second, std::int32_t& /*extra_inout*/) {
  Receive(TerminalCall::kNextRecordText, Join(machine_number));
  const SimulatedPunch* punch = NextLoaded(machine_number, EnrolmentMode::kText);
  if (punch == nullptr) return false;
  // Handed over as configured, blank or not, as are the time fields below, which may form an
  // impossible date.
  enrolment_number = punch->enrolment_text;
  extra1 = extra2 = 0;
  year = punch->time.year, month = punch->time.month, day = punch->time.day;
  hour = punch->time.hour, minute = punch->time.minute, second = punch->time.second;
  return true;
}

bool SimulatedTerminal::NextRecordNumber(std::int32_t machine_number,
                                         std::int32_t& enrolment_number, std::int32_t& extra1,
                                         std::int32_t& extra2, std::int32_t& year,
                                         std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                                         std::int32_t& minute, std::int32_t& second,
                                         std::int32_t& extra3, std::int32_t& extra4) {
  Receive(TerminalCall::kNextRecordNumber, Join(machine_number));
  const SimulatedPunch* punch = NextLoaded(machine_number, EnrolmentMode::kNumber);
  if (punch == nullptr) return false;
  enrolment_number = punch->enrolment_number;
  extra1 = extra2 = extra3 = extra4 = 0;
  year = punch->time.year, month = punch->time.month, day = punch->time.day;
  hour = punch->time.hour, minute = punch->time.minute, second = punch->time.second;
  return true;
}

bool SimulatedTerminal::ClearAttendanceLog(std::int32_t machine_number) {
  Receive(TerminalCall::kClearAttendanceLog, Join(machine_number));
  if (!Linked(machine_number)) return false;
  config_.punches.clear();
  // Without this, ReadStatus would go on reporting the configured count for an emptied terminal.
  config_.reported_count.reset();
  return true;
}

bool SimulatedTerminal::PostDownloadCall(std::int32_t machine_number) {
  Receive(TerminalCall::kPostDownloadCall, Join(machine_number));
  return Linked(machine_number);
}

bool SimulatedTerminal::CloseLink() {
  Receive(TerminalCall::kCloseLink, "");
  // Kept before the reset, so that a second close in a row answers false.
  const bool was_connected = connected_;
  connected_ = false;
  loaded_.clear();
  next_loaded_ = 0;
  return was_connected;
}

}  // namespace attendance
