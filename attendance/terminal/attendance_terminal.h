// The attendance terminal as the download cycle sees it: open a link, read the punches, clear.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace attendance {

// The values the SDK's binding passes on the cycle's behalf.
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

// How a terminal is reached, as the device rows' connection types name it: "RS232/RS485",
// "TCP/IP", "USB".
enum class LinkKind { kSerial, kNetwork, kUsb };

// One terminal's link. Serial terminals share a port (an RS485 bus) and answer to their machine
// number; USB terminals to their machine number; network terminals to their address and port.
struct TerminalLink {
  LinkKind kind = LinkKind::kNetwork;
  std::int32_t machine_number = 0;
  std::string address;    // TCP/IP only, UTF-8
  std::int32_t port = 0;  // TCP port, or the serial port number; 0 for USB

  bool operator==(const TerminalLink&) const = default;
};

// Six date and time parts as the terminal delivers them: any 32-bit values, so a terminal can
// deliver impossible dates (month 13, February 30).
struct PunchTime {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  bool operator==(const PunchTime&) const = default;
};

// One attendance record as read: the enrolment number as UTF-8 text (a terminal that numbers its
// users gives the decimal text; a text may be blank or hold control characters) and its time.
struct PunchRecord {
  std::string enrolment_number;
  PunchTime time;

  bool operator==(const PunchRecord&) const = default;
};

// One object serves every terminal in turn: Open links it to one terminal, Close ends that link.
// Operations answer false (or nothing) for a terminal that is not linked or does not answer.
// Nothing here is thread-safe: the cycle calls from one thread.
class AttendanceTerminal {
 public:
  virtual ~AttendanceTerminal() = default;

  // Links to the terminal `link` describes; true when connected.
  virtual bool Open(const TerminalLink& link) = 0;
  // Locks the terminal's keypad while it is read (false) and frees it afterwards (true).
  virtual bool SetEnabled(std::int32_t machine_number, bool enabled) = 0;
  // The number of attendance records the terminal holds; none when it cannot tell.
  virtual std::optional<std::int32_t> RecordCount(std::int32_t machine_number) = 0;
  // Prepares the terminal's attendance records for reading; true when they are ready.
  virtual bool LoadRecords(std::int32_t machine_number) = 0;
  // The next loaded record; none when none is left.
  virtual std::optional<PunchRecord> NextRecord(std::int32_t machine_number) = 0;
  // Deletes every attendance record on the terminal; the result is not relied on.
  virtual bool ClearRecords(std::int32_t machine_number) = 0;
  // Made once the records are handled, before the terminal is enabled again.
  virtual bool FinishDownload(std::int32_t machine_number) = 0;
  // Ends the link to the current terminal.
  virtual bool Close() = 0;
};

}  // namespace attendance
