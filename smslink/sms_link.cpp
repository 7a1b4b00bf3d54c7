// The AT dialogues of CheckModem, SendSMS, ReceiveSMS and CloseModem, byte for byte.
#include "smslink/sms_link.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "smslink/modem_replies.h"
#include "smslink/modem_session.h"
#include "smslink/sms_pdu.h"
#include "smslink/submit_parts.h"

namespace smslink {
namespace {

constexpr size_t kPinReply = 25;
constexpr size_t kIndicationReply = 40;
constexpr size_t kSendReply = 26;
constexpr size_t kStorageReply = 44;
constexpr size_t kReadChunk = 250;
constexpr size_t kDeleteReply = 30;
// The send buffer holds 700 PDU characters and the Ctrl-Z; the collected reply 700 characters.
constexpr size_t kMaxPdu = 700;
constexpr size_t kMaxCollectedReply = 700;
// A read reply this short holds no message.
constexpr size_t kEmptySlotReply = 31;
// A slot that keeps failing is passed over after this many reads, so that the call ends.
constexpr int kSlotAttempts = 3;
constexpr int32_t kLastTick = 5;

// `count` characters from position `from` (counted from 1); positions past the end match nothing.
std::string_view Chars(std::string_view reply, size_t from, size_t count) {
  return from - 1 < reply.size() ? reply.substr(from - 1, count) : std::string_view();
}

// Read replies that end in silence this many times in a row mean the modem is gone: one slot that
// keeps falling silent is passed over, but reading on after that would only wait out every
// remaining slot of the store (up to 999).
constexpr int kSilentRepliesInARow = 2 * kSlotAttempts;

struct CollectedReply {
  std::string text;
  // Ended in "OK" or a "+CMS ERROR" line.
  bool complete = false;
  // A read brought nothing before the reply was complete.
  bool silent = false;
};

// Reads until the collected reply ends in "OK" or a "+CMS ERROR" line; the rest of that chunk is
// dropped. Incomplete when the modem falls silent first or the reply would outgrow its buffer.
CollectedReply CollectReply(ModemSession& session) {
  CollectedReply reply;
  for (;;) {
    const std::string chunk = session.Read(kReadChunk);
    if (chunk.empty()) {
      reply.silent = true;
      return reply;
    }
    for (const char c : chunk) {
      reply.text += c;
      if (reply.text.ends_with("OK") || EndsInCmsError(reply.text)) {
        reply.complete = true;
        return reply;
      }
      if (reply.text.size() == kMaxCollectedReply) return reply;
    }
  }
}

// WaitingForOk and OkReceived hold only inside the wait, however it ends.
class ConfirmationWait {
 public:
  explicit ConfirmationWait(ProcessValues& values) : values_(values) {}
  ~ConfirmationWait() {
    values_.WaitingForOk = false;
    values_.OkReceived = false;
  }

 private:
  ProcessValues& values_;
};

}  // namespace

int32_t SmsLink::CheckModem(const std::string& PortName) {
  int32_t result = 4;
  ModemSession session(values_, host_.pump);
  try {
    session.Open(PortName);
    session.Command("AT+CPIN?\r");
    std::string reply = session.Read(kPinReply);
    if (reply.empty()) return 3;
    // With the echo on: "AT+CPIN?" CR, CR LF, "+CPIN: " at 12 to 18, the status word from 19.
    const std::string status(Chars(reply, 19, 3));
    if (status == "REA") {
      session.Command("AT+CNMI=2,2,0,0,1\r");
      reply = session.Read(kIndicationReply);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      session.Port().DiscardInput();
      session.Port().DiscardOutput();
      result = 0;
    }
    if (status == "SIM" || status == "PH-") {
      result = 1;
    } else if (Chars(reply, 12, 3) == "ERR") {
      result = 2;
    }
  } catch (const platform::SerialPortError&) {
    result = 4;
  }
  return result;
}

void SmsLink::CloseModem() {
  ModemSession session(values_, host_.pump);
  session.Close();
}

int32_t SmsLink::SendSMS(const std::string& PhoneNumber, std::u16string_view MessageText,
                         const std::string& PortName) {
  values_.TimerTicks = 0;
  ModemSession session(values_, host_.pump);
  session.Open(PortName);
  session.StopTimer();
  values_.OkReceived = false;
  values_.WaitingForOk = false;
  values_.SmsMode = 1;

  const bool concatenated = MessageText.size() > kSingleMessageUnits;
  const uint8_t reference = concatenated ? ++values_.ConcatReference : 0;
  const std::vector<std::string> pdus = EncodeSubmitPdus(MessageText, PhoneNumber, reference);
  const bool fits = !pdus.empty() && std::all_of(pdus.begin(), pdus.end(), [](const auto& pdu) {
    return pdu.size() <= kMaxPdu;
  });
  if (!fits) return 0;
  for (const std::string& pdu : pdus) {
    if (!SendPdu(session, pdu)) return 0;
  }
  return 1;
}

bool SmsLink::SendPdu(ModemSession& session, const std::string& pdu) {
  // The octets after the leading service-centre length "00".
  const size_t octets = pdu.size() / 2 - 1;
  session.Command("AT+CMGS=" + std::to_string(octets) + "\r");
  session.Read(kSendReply);  // the echo and the prompt

  const ConfirmationWait wait(values_);
  session.StartWaitingForOk();
  session.Command(pdu + '\x1A');
  session.Read(kSendReply);  // the start of the echoed PDU

  values_.TimerTicks = 0;
  session.StartTimer();
  while (values_.TimerTicks <= kLastTick) {
    session.XCommData();
    if (values_.OkReceived) break;
    session.Pump();
  }
  session.StopTimer();
  return values_.OkReceived;
}

int32_t SmsLink::ReceiveSMS(std::string& messages, const std::string& PortName,
                            const RecordSink& appended) {
  values_.TimerTicks = 0;
  messages.clear();
  ModemSession session(values_, host_.pump);
  session.Open(PortName);
  values_.SmsMode = 0;
  session.Pump();

  session.Command("AT+CPMS=\"SM\"\r");
  const std::optional<StorageCounts> counts = ParseStorageReply(session.Read(kStorageReply));
  if (!counts) return 0;
  session.Port().DiscardOutput();
  session.Port().DiscardInput();
  if (counts->used < 1) {
    session.Pump();
    return 0;
  }
  try {
    ReadStore(session, *counts, messages, appended);
  } catch (const std::exception& e) {
    // The records read are gone from the card: a host that sees 0 would throw them away too.
    if (messages.empty()) throw;
    Log(std::string("receive ended after reading messages: ") + e.what());
    return 1;
  }
  session.Pump();
  return 1;
}

void SmsLink::ReadStore(ModemSession& session, const StorageCounts& counts, std::string& messages,
                        const RecordSink& appended) {
  int found = 1;
  int index = 1;
  int attempts = 0;
  int silent_in_a_row = 0;
  const auto next_slot = [&] {
    ++index;
    attempts = 0;
  };
  while (found <= counts.used && index <= counts.capacity) {
    const std::string slot = std::to_string(index);
    session.Command("AT+CMGR=" + slot + "\r");
    const CollectedReply reply = CollectReply(session);
    silent_in_a_row = reply.silent ? silent_in_a_row + 1 : 0;
    if (silent_in_a_row == kSilentRepliesInARow) {
      throw platform::SerialPortError("The modem stopped answering.");
    }
    // Some modems answer an empty slot with "+CMS ERROR" instead of a bare "OK".
    if (reply.complete && (reply.text.size() <= kEmptySlotReply || EndsInCmsError(reply.text))) {
      next_slot();
      continue;
    }
    const std::optional<std::string> pdu =
        reply.complete ? PduOfReadReply(reply.text) : std::nullopt;
    if (!pdu) {
      if (++attempts == kSlotAttempts) next_slot();
      continue;
    }
    if (const std::optional<std::string> record = RecordOf(*pdu, index)) {
      messages += *record;
      if (appended) appended(*record, messages);
      session.Command("AT+CMGD=" + slot + "\r");
      for (int i = 0; i < 3; ++i) session.Pump();
      session.Read(kDeleteReply);
    }
    ++found;
    next_slot();
  }
}

std::optional<std::string> SmsLink::RecordOf(const std::string& pdu, int index) {
  TDecode decoder(pdu);
  std::string sender, time, text;
  try {
    decoder.Decode(sender, time, text);
  } catch (const PduError& e) {
    Log("slot " + std::to_string(index) +
        ": message left on the card, it cannot be decoded: " + e.what());
    return std::nullopt;
  }
  return HostText(time + "#" + sender + "#") +
         (decoder.Alphabet == kEightBitData ? text : HostText(text)) + "|";
}

std::string SmsLink::HostText(std::string_view utf8) const {
  return host_.text ? host_.text(utf8) : std::string(utf8);
}

void SmsLink::Log(const std::string& line) const {
  if (host_.log) host_.log(line);
}

}  // namespace smslink
