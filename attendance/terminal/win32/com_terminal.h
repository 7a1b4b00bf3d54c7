// The attendance terminal through the maker's SDK control, called through its COM interface table.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/terminal_call.h"

namespace attendance {

// The outcome of creating the SDK control (kTerminalSdkClassId): its interface, or the HRESULT
// that says why there is none (not registered, registered for the other bitness, refused by the
// control), for whoever decides what the programs use instead.
struct TerminalControlCreation {
  IUnknown* sdk = nullptr;  // the interface kTerminalSdkInterfaceId, the caller's to release
  HRESULT result = E_FAIL;
};
TerminalControlCreation CreateTerminalControl();

// Creates the control (kTerminalSdkClassId) once and calls each operation at its slot of the
// interface table. Create, use and destroy it on one thread inside a COM apartment (ComApartment).
//
// When the control cannot be created (not registered, or any other failure) the terminal is
// missing: every operation answers false and nothing is called, so the cycle logs its
// connection-failure line. A call that fails as a call (a failed HRESULT) throws
// TerminalCallError naming the operation and the HRESULT, with the control's error text if it
// gave one.
class ComTerminal final : public AttendanceTerminal {
 public:
  ComTerminal();
  ~ComTerminal() override;
  ComTerminal(const ComTerminal&) = delete;
  ComTerminal& operator=(const ComTerminal&) = delete;

  // Whether the control was created, and the result of creating it, for diagnosis.
  bool Available() const { return sdk_ != nullptr; }
  HRESULT CreationResult() const { return creation_result_; }

  bool OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                      std::int32_t baud_rate) override;
  bool OpenNetworkLink(std::string_view address, std::int32_t port) override;
  bool OpenUsbLink(std::int32_t machine_number) override;
  bool PostConnectCall(std::int32_t machine_number, std::int32_t value) override;
  bool SetDeviceEnabled(std::int32_t machine_number, bool enabled) override;
  bool ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                  std::int32_t& value) override;
  bool LoadAttendanceLog(std::int32_t machine_number) override;
  bool UsesTextEnrolment(std::int32_t machine_number) override;
  bool NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                      std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                      std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                      std::int32_t& minute, std::int32_t& second,
                      std::int32_t& extra_inout) override;
  bool NextRecordNumber(std::int32_t machine_number, std::int32_t& enrolment_number,
                        std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                        std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                        std::int32_t& minute, std::int32_t& second, std::int32_t& extra3,
                        std::int32_t& extra4) override;
  bool ClearAttendanceLog(std::int32_t machine_number) override;
  bool PostDownloadCall(std::int32_t machine_number) override;
  bool CloseLink() override;

 private:
  // Calls the method at the operation's slot; false without a control.
  template <TerminalCall call, typename... Arguments>
  bool Call(Arguments... arguments);
  // The same with 32-bit outputs after `inputs`: each goes in as its current value (so in/out
  // ones work) and comes back whatever the answer.
  template <TerminalCall call, std::size_t count, typename... Inputs>
  bool CallWithOutputs(const std::array<std::int32_t*, count>& outputs, Inputs... inputs);

  IUnknown* sdk_ = nullptr;  // the interface kTerminalSdkInterfaceId
  HRESULT creation_result_;
};

// The start-up report of a terminal without its control (after the time text, UTF-8): the
// control's class and the error code; none when the control was created.
std::optional<std::string> ControlMissingReport(const ComTerminal& terminal);

}  // namespace attendance
