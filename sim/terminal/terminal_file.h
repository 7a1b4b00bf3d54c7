// A terminal described by a small INI file: how it is reached, what it holds, how it fails.
//
//   ; a network terminal with a blank enrolment number among its punches
//   [link]
//   type = TCP/IP              ; RS232/RS485, TCP/IP or USB, as the device rows name them
//   address = 192.168.1.201    ; TCP/IP only
//   port = 4370                ; TCP port, or the serial port number; not for USB
//   ; baud = 115200            ; RS232/RS485 only; the default shown
//   [terminal]
//   machine = 5                ; machine number
//   enrolment = text           ; text or number: the reading mode
//   [failures]                 ; all optional
//   link = refused             ; every open answers false (default ok)
//   load = refused             ; LoadAttendanceLog answers false (default ok)
//   reported_count = 3         ; the record count reported instead of the number of punches
//   fail = NextRecordText 2, ClearAttendanceLog   ; calls failing as calls, by occurrence (1)
//   misbehave = stall          ; served over the network: fails once so (see misbehaviour.h)
//   [punches]                  ; one per line: enrolment number, date, time
//   10025 2012-06-05 07:58:13
//   "" 2012-06-05 08:00:00     ; quoted: blank, blanks inside, escapes \" \\ \t \r \n \xHH
//   10026 2012-13-05 08:00:01  ; dates are not checked: the terminal says what it says
//
// Comments are whole lines starting with ';' or '#', or ';' after a key's value. The file is
// UTF-8 (a byte order mark is skipped), lines end in LF or CR LF. A terminal keeps its texts in
// its code page: served over the network, an enrolment text goes in it (GBK by default), and a
// byte of a \xHH escape that makes no UTF-8 character goes as it is, as a byte the code page may
// not know ("\xFF1"); the in-memory terminal delivers it as \xNN, as the network binding does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "attendance/terminal/attendance_terminal.h"
#include "sim/terminal/misbehaviour.h"
#include "sim/terminal/simulated_device.h"

namespace sim {

// Names the file and, when one line is at fault, the line: "t5.ini:7: reason".
class TerminalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using attendance::LinkKind;

// The connection type texts of the device rows: "RS232/RS485", "TCP/IP", "USB".
std::string_view LinkKindText(LinkKind type);

struct TerminalLink {
  LinkKind type = LinkKind::kNetwork;
  std::string address;    // TCP/IP only
  std::int32_t port = 0;  // TCP port or serial port number; 0 for USB

  bool operator==(const TerminalLink&) const = default;
};

struct TerminalFile {
  TerminalLink link;
  sim::SimulatedTerminalConfig terminal;
  // Only a terminal served over the network protocol misbehaves; the SDK's view ignores it.
  Misbehaviour misbehaviour = Misbehaviour::kNone;

  bool operator==(const TerminalFile&) const = default;
};

// Throws TerminalFileError naming `file_name` (and the line) for anything it cannot take.
TerminalFile ParseTerminalFile(std::string_view file_name, std::string_view text);

// The file that parses back to `file`, every setting spelled out; a byte of an enrolment text
// that makes no UTF-8 character is written as \xHH.
std::string FormatTerminalFile(const TerminalFile& file);

}  // namespace sim
