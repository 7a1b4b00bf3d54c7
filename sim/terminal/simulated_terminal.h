// Simulated terminals behind the cycle's interface, reached as the SDK's binding reaches them.
#pragma once

#include <cstdint>
#include <optional>

#include "attendance/terminal/attendance_terminal.h"
#include "sim/terminal/simulated_device.h"

namespace sim {

// Makes for each operation the SDK calls the SDK's binding makes for it (ComTerminal), so a
// simulated device logs and fails as it would behind the real control: an open is followed by
// PostConnectCall, a load by UsesTextEnrolment, and records are read by the call of that mode.
class SimulatedLink : public attendance::AttendanceTerminal {
 public:
  // Tests may hook the reads and the clear.
  std::optional<attendance::PunchRecord> NextRecord(std::int32_t machine_number) override;
  bool ClearRecords(std::int32_t machine_number) override;

  bool Open(const attendance::TerminalLink& link) final;
  bool SetEnabled(std::int32_t machine_number, bool enabled) final;
  std::optional<std::int32_t> RecordCount(std::int32_t machine_number) final;
  bool LoadRecords(std::int32_t machine_number) final;
  bool FinishDownload(std::int32_t machine_number) final;
  bool Close() final;

 protected:
  // The device that hears the calls after an open of `*link`, or while no link is open (null);
  // none: they answer false unheard. Throws TerminalCallError when it cannot tell.
  virtual SimulatedDevice* Reach(const attendance::TerminalLink* link) = 0;
  SimulatedDevice* Current();

 private:
  void CloseAfterFailure();

  bool reached_ = false;
  SimulatedDevice* current_ = nullptr;
  EnrolmentMode mode_ = EnrolmentMode::kText;  // as the last load found it
};

// One simulated terminal that hears every call, linked or not.
class SimulatedTerminal : public SimulatedLink, public SimulatedDevice {
 public:
  explicit SimulatedTerminal(SimulatedTerminalConfig config) : SimulatedDevice(std::move(config)) {}

 protected:
  SimulatedDevice* Reach(const attendance::TerminalLink*) override { return this; }
};

}  // namespace sim
