// The attendance terminal as the download cycle sees it: the operations of the maker's SDK.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace attendance {

// The values the download cycle passes to the terminal.
inline constexpr std::int32_t kSerialBaudRate = 115200;
inline constexpr std::int32_t kPostConnectValue = 65535;
// Status item whose value is the number of attendance records the terminal holds.
inline constexpr std::int32_t kRecordCountStatusItem = 6;

// A terminal operation that failed as a call (the SDK raised an error), as opposed to one that
// answered false. The cycle does not expect it; whoever runs the cycle recovers from it.
class TerminalCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One object serves every terminal in turn, as the SDK's control does: an open operation links it
// to one terminal, CloseLink ends that link. Results are the SDK's booleans (its 16-bit booleans,
// 0 false, anything else true, become bool in a binding); outputs are its 32-bit integers.
// Texts are UTF-8 here; the SDK takes and gives UTF-16, which a binding converts.
// Nothing here is thread-safe: the cycle calls from one thread.
class AttendanceTerminal {
 public:
  virtual ~AttendanceTerminal() = default;

  // Links to a terminal on a serial port (RS232/RS485); true when connected.
  virtual bool OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                              std::int32_t baud_rate) = 0;
  // Links to a terminal over TCP/IP; `address` is UTF-8. True when connected.
  virtual bool OpenNetworkLink(std::string_view address, std::int32_t port) = 0;
  // Links to a terminal over USB; true when connected.
  virtual bool OpenUsbLink(std::int32_t machine_number) = 0;
  // Made after every successful open, with kPostConnectValue; the result is not relied on.
  virtual bool PostConnectCall(std::int32_t machine_number, std::int32_t value) = 0;
  // Locks the terminal's keypad while it is read (false) and frees it afterwards (true).
  virtual bool SetDeviceEnabled(std::int32_t machine_number, bool enabled) = 0;
  // One status item into `value`; item kRecordCountStatusItem is the number of records held.
  virtual bool ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                          std::int32_t& value) = 0;
  // Prepares the terminal's attendance records for reading; true when they are ready.
  virtual bool LoadAttendanceLog(std::int32_t machine_number) = 0;
  // True: the records carry text enrolment numbers (NextRecordText); false: integers
  // (NextRecordNumber).
  virtual bool UsesTextEnrolment(std::int32_t machine_number) = 0;
  // The next loaded record, enrolment number as UTF-8 text; false when none is left. `extra1`,
  // `extra2` and the in/out `extra_inout` are delivered by the terminal and not used.
  virtual bool NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                              std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                              std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                              std::int32_t& minute, std::int32_t& second,
                              std::int32_t& extra_inout) = 0;
  // The next loaded record with an integer enrolment number; false when none is left. The four
  // extras are delivered by the terminal and not used.
  virtual bool NextRecordNumber(std::int32_t machine_number, std::int32_t& enrolment_number,
                                std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                                std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                                std::int32_t& minute, std::int32_t& second, std::int32_t& extra3,
                                std::int32_t& extra4) = 0;
  // Deletes every attendance record on the terminal; the result is not relied on.
  virtual bool ClearAttendanceLog(std::int32_t machine_number) = 0;
  // Made once the records are handled, before the terminal is enabled again.
  virtual bool PostDownloadCall(std::int32_t machine_number) = 0;
  // Ends the link to the current terminal.
  virtual bool CloseLink() = 0;
};

}  // namespace attendance
