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

  // OpenSerialLink (at kSerialBaudRate), OpenNetworkLink or OpenUsbLink, then PostConnectCall
  // with kPostConnectValue; a failed PostConnectCall closes the link again.
  bool Open(const TerminalLink& link) override;
  bool SetEnabled(std::int32_t machine_number, bool enabled) override;
  // ReadStatus with kRecordCountStatusItem.
  std::optional<std::int32_t> RecordCount(std::int32_t machine_number) override;
  // LoadAttendanceLog, then UsesTextEnrolment picks the call that reads the records.
  bool LoadRecords(std::int32_t machine_number) override;
  // NextRecordText, or NextRecordNumber giving the number's decimal text.
  std::optional<PunchRecord> NextRecord(std::int32_t machine_number) override;
  bool ClearRecords(std::int32_t machine_number) override;
  bool FinishDownload(std::int32_t machine_number) override;
  bool Close() override;

 private:
  // Calls the method at the operation's slot; false without a control.
  template <TerminalCall call, typename... Arguments>
  bool Call(Arguments... arguments);
  // The same with LONG outputs after `inputs`, each going in as 0.
  template <TerminalCall call, std::size_t count, typename... Inputs>
  bool CallWithOutputs(std::array<LONG, count>& outputs, Inputs... inputs);
  bool OpenLink(const TerminalLink& link);

  IUnknown* sdk_ = nullptr;  // the interface kTerminalSdkInterfaceId
  HRESULT creation_result_;
  // As the last load found them: which call reads, and the in/out value NextRecordText hands
  // back to itself from one record to the next.
  bool text_enrolment_ = true;
  LONG carried_ = 0;
};

// The start-up report of a terminal without its control (after the time text, UTF-8): the
// control's class and the error code; none when the control was created.
std::optional<std::string> ControlMissingReport(const ComTerminal& terminal);

}  // namespace attendance
