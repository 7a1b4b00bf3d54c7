// The four operations of the SMS library over a GSM modem on a serial port. Every call stands
// alone: it opens the named port, runs its AT dialogue and closes the port before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "smslink/process_values.h"

namespace smslink {

class ModemSession;
struct StorageCounts;

// Told of each record ("time#sender#text|", in the host's text) as ReceiveSMS appends it to
// `messages`.
using RecordSink = std::function<void(const std::string& record, const std::string& messages)>;

// What the calls need of the program that loaded the library.
struct SmsHost {
  MessagePump pump;
  // The host's text from UTF-8, such as the ANSI code page; empty keeps UTF-8.
  std::function<std::string(std::string_view utf8)> text;
  // One line about what a call went past without failing: a message left on the card, an
  // error that ended a receive after some messages were read. Empty drops the lines.
  std::function<void(const std::string& line)> log;
};

class SmsLink {
 public:
  explicit SmsLink(SmsHost host = {}) : host_(std::move(host)) {}

  // 0 SIM ready and new-message indication on; 1 PIN or PUK asked; 2 "ERROR"; 3 no answer;
  // 4 the port failed or the reply was not recognised. Never throws a port error.
  int32_t CheckModem(const std::string& PortName);

  // Opens no port and writes nothing: every other call has closed its port already.
  void CloseModem();

  // 1 when the modem confirmed every PDU with "OK" within about six seconds each; 0 otherwise,
  // also when a PDU would not fit the 700-character send buffer (nothing is sent then). A text of
  // more than 70 UTF-16 units goes as a concatenated message. Throws platform::SerialPortError.
  int32_t SendSMS(const std::string& PhoneNumber, std::u16string_view MessageText,
                  const std::string& PortName);

  // Reads, decodes and deletes every message of the SIM store, appending "time#sender#text|"
  // in the host's text to `messages`, which is emptied first; the octets of 8-bit data go into it
  // unconverted, a 0x00 among them too. 1 when `messages` holds a record or the store held
  // messages, 0 when it held none or the storage query failed. A message that cannot be decoded is
  // logged and left on the card, and the slots after it are read. An error after some records were
  // appended is logged and ends the call with 1; before that it passes to the caller
  // (platform::SerialPortError). A modem that falls silent ends the call the same way ("The modem
  // stopped answering."), after a few reads: the records read are the only ones it reports.
  int32_t ReceiveSMS(std::string& messages, const std::string& PortName,
                     const RecordSink& appended = {});

  const ProcessValues& Values() const { return values_; }

 private:
  bool SendPdu(ModemSession& session, const std::string& pdu);
  void ReadStore(ModemSession& session, const StorageCounts& counts, std::string& messages,
                 const RecordSink& appended);
  // The record of a stored PDU; empty when it cannot be decoded.
  std::optional<std::string> RecordOf(const std::string& pdu, int index);
  std::string HostText(std::string_view utf8) const;
  void Log(const std::string& line) const;

  ProcessValues values_;
  SmsHost host_;
};

}  // namespace smslink
