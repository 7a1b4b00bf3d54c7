// The four operations of the SMS library over a GSM modem on a serial port. Every call stands
// alone: it opens the named port, runs its AT dialogue and closes the port before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "smslink/process_values.h"

namespace smslink {

// Told of each record ("time#sender#text|", UTF-8) as ReceiveSMS appends it to Messages.
using RecordSink = std::function<void(const std::string& record, const std::string& Messages)>;

class SmsLink {
 public:
  explicit SmsLink(MessagePump pump = {}) : pump_(std::move(pump)) {}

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
  // (UTF-8) to Messages, which is emptied first. 1 when the store held messages, 0 when it held
  // none or the storage query failed. Throws platform::SerialPortError or PduError; the records
  // appended before stay in Messages and the message that failed to decode stays on the card.
  int32_t ReceiveSMS(std::string& Messages, const std::string& PortName,
                     const RecordSink& appended = {});

  const ProcessValues& Values() const { return values_; }

 private:
  bool SendPdu(class TfrmMain& session, const std::string& pdu);

  ProcessValues values_;
  MessagePump pump_;
};

}  // namespace smslink
