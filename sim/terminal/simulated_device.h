// One terminal in memory as the SDK's control sees it: punches, reading mode and failures as
// configured, every SDK call logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/terminal_call.h"

namespace sim {

enum class EnrolmentMode { kText, kNumber };

// One attendance record. The terminal's mode picks which enrolment number it delivers: the text
// (UTF-8, may be blank or hold control characters; a byte that makes no UTF-8 character is a
// terminal's byte its code page does not know) or the integer.
struct SimulatedPunch {
  std::string enrolment_text;
  std::int32_t enrolment_number = 0;
  attendance::PunchTime time;

  bool operator==(const SimulatedPunch&) const = default;
};

// The `occurrence`-th call of `call` (counted from 1 over the terminal's life) fails as a call:
// it is logged, changes nothing and throws TerminalCallError.
struct CallFailure {
  attendance::TerminalCall call = attendance::TerminalCall::kNextRecordText;
  int occurrence = 1;

  bool operator==(const CallFailure&) const = default;
};

struct SimulatedTerminalConfig {
  std::int32_t machine_number = 1;
  // Serial opens at another rate find no terminal.
  std::int32_t baud_rate = attendance::kSerialBaudRate;
  EnrolmentMode mode = EnrolmentMode::kText;
  std::vector<SimulatedPunch> punches;
  bool link_refused = false;  // every open answers false
  bool load_refused = false;  // LoadAttendanceLog answers false
  // The record count the terminal reports instead of the number of punches, so that more or
  // fewer records are read than reported. A clear makes it report 0 again.
  std::optional<std::int32_t> reported_count;
  std::vector<CallFailure> failures;

  bool operator==(const SimulatedTerminalConfig&) const = default;
};

// Answers the SDK's calls as a terminal does: nothing answers true before an open succeeded or
// after CloseLink, nor for another machine number; the records read are those present at
// LoadAttendanceLog; only the call of the configured mode reads them. Each call is logged and
// counted by its SDK name, so configured failures and the log speak the SDK's terms.
class SimulatedDevice {
 public:
  explicit SimulatedDevice(SimulatedTerminalConfig config);

  // OpenSerialLink, OpenNetworkLink or OpenUsbLink by the link's kind; `baud_rate` for serial.
  bool OpenLink(const attendance::TerminalLink& link, std::int32_t baud_rate);
  bool PostConnectCall(std::int32_t machine_number, std::int32_t value);
  bool SetDeviceEnabled(std::int32_t machine_number, bool enabled);
  std::optional<std::int32_t> ReadStatus(std::int32_t machine_number, std::int32_t status_item);
  bool LoadAttendanceLog(std::int32_t machine_number);
  bool UsesTextEnrolment(std::int32_t machine_number);
  // NextRecordText or NextRecordNumber by `mode`: the next loaded punch, none when none is left
  // or the terminal reads in the other mode.
  std::optional<SimulatedPunch> NextPunch(std::int32_t machine_number, EnrolmentMode mode);
  bool ClearAttendanceLog(std::int32_t machine_number);
  bool PostDownloadCall(std::int32_t machine_number);
  bool CloseLink();

  // Every call received, oldest first, as its name and input arguments:
  // OpenNetworkLink("192.168.1.201", 4370), ReadStatus(5, 6), SetDeviceEnabled(5, false).
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // What the terminal holds now, and whether it is linked and enabled.
  const std::vector<SimulatedPunch>& Punches() const { return config_.punches; }
  bool Connected() const { return connected_; }
  bool Enabled() const { return enabled_; }
  // New punches arrive, as people clock in between downloads.
  void AddPunch(SimulatedPunch punch) { config_.punches.push_back(std::move(punch)); }

 private:
  // Logs the call and throws when it is configured to fail.
  void Receive(attendance::TerminalCall call, std::string arguments);
  bool Linked(std::int32_t machine_number) const;

  SimulatedTerminalConfig config_;
  std::vector<std::string> calls_;
  std::vector<int> call_counts_;
  bool connected_ = false;
  bool enabled_ = true;
  std::vector<SimulatedPunch> loaded_;
  std::size_t next_loaded_ = 0;
};

}  // namespace sim
