// The replies of a GSM modem to the AT commands of 3GPP TS 27.005 in PDU mode.
#include "sim/modem/modem_model.h"

#include <charconv>

namespace sim {
namespace {

// Gathers the bytes of a serial line into command lines or PDUs and turns each finished one into
// replies. Receive hands a line ended by CR to Answer, which may open PDU mode; from then on the
// bytes belong to the PDU until Ctrl-Z passes it to FinishPdu or ESC drops it. The configuration
// doubles as running state, since commands change its echo, mute and slots.
constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

std::string CmsError(int code) {
  return "\r\n+CMS ERROR: " + std::to_string(code) + "\r\n";
}

// The number after a command's "=", or -1 when there is none.
int Argument(const std::string& command, std::string_view prefix) {
  int value = -1;
  const char* first = command.data() + prefix.size();
  const char* last = command.data() + command.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole rest must be a number: "AT+CMGR=3" gives 3, while "AT+CMGR=3,1" and "AT+CMGR=" give
  // -1.
  return error == std::errc() && end == last ? value : -1;
}

int HexOctet(std::string_view pdu) {
  int value = -1;
  if (pdu.size() >= 2) std::from_chars(pdu.data(), pdu.data() + 2, value, 16);
  return value;
}

// Octets after the service-centre part, as AT+CMGS and +CMGR count them.
int TpduOctets(std::string_view pdu) {
  // The first octet is the length of the service-centre part: 42 digits that begin with 00 give 21
  // - 1 - 0 = 20.
  const int sc = HexOctet(pdu);
  return sc < 0 ? -1 : static_cast<int>(pdu.size() / 2) - 1 - sc;
}

}  // namespace

std::vector<TimedReply> ModemModel::Receive(std::string_view bytes) {
  std::vector<TimedReply> out;
  if (config_.mute || hung_up_) return out;
  for (const char c : bytes) {
    // Echo comes before the byte is handled, so ATE0 itself is still echoed, its CR included.
    if (config_.echo) out.push_back({{}, std::string(1, c)});
    if (in_pdu_) {
      if (c == kCtrlZ) {
        const auto replies = FinishPdu();
        out.insert(out.end(), replies.begin(), replies.end());
      } else if (c == kEscape) {
        in_pdu_ = false;
        line_.clear();
        out.push_back({{}, kOk});
      } else {
        line_ += c;
      }
      continue;
    }
    if (c == '\n') continue;
    if (c != '\r') {
      line_ += c;
      continue;
    }
    const std::string command = std::move(line_);
    // A moved-from string has no certain content, so it is cleared before the next command gathers
    // in it.
    line_.clear();
    if (command.empty()) continue;
    const std::string answer = Answer(command);
    if (hung_up_) break;
    if (!answer.empty()) out.push_back({{}, answer});
    if (config_.fall_silent_commands.contains(command)) {
      config_.mute = true;
      break;
    }
  }
  return out;
}

std::string ModemModel::Answer(const std::string& command) {
  // The order decides when a command is in several lists. A custom reply leaves the state alone:
  // one for AT+CMGS opens no PDU mode.
  if (config_.hang_up_commands.contains(command)) {
    hung_up_ = true;
    return {};
  }
  if (config_.silent_commands.contains(command)) return {};
  if (config_.error_commands.contains(command)) return kError;
  if (const auto custom = config_.replies.find(command); custom != config_.replies.end()) {
    return custom->second;
  }
  if (command == "AT" || command == "AT+CMGF=0" || command.starts_with("AT+CNMI=")) return kOk;
  if (command == "ATE0" || command == "ATE1") {
    config_.echo = command == "ATE1";
    return kOk;
  }
  if (command == "AT+CPIN?") return "\r\n+CPIN: " + config_.pin_status + "\r\n" + kOk;
  if (command.starts_with("AT+CPMS=")) {
    // Arriving messages replace those in slots of the same index; queries answered further up are
    // not counted.
    if (++storage_queries_ == 2) {
      for (const auto& [index, pdu] : config_.next_slots) config_.slots[index] = pdu;
    }
    return StorageReply();
  }
  if (command.starts_with("AT+CMGR=")) return ReadSlot(Argument(command, "AT+CMGR="));
  if (command.starts_with("AT+CMGD=")) {
    const int index = Argument(command, "AT+CMGD=");
    // An argument that is no number came back as -1 and is refused here too; deleting an empty
    // slot is answered OK.
    if (index < 1 || index > config_.capacity) return CmsError(321);
    config_.slots.erase(index);
    return kOk;
  }
  if (command.starts_with("AT+CMGS=")) {
    announced_octets_ = Argument(command, "AT+CMGS=");
    if (announced_octets_ < 1) return kError;
    in_pdu_ = true;
    return "\r\n> ";
  }
  return kError;
}

std::vector<TimedReply> ModemModel::FinishPdu() {
  const std::string pdu = std::move(line_);
  line_.clear();
  in_pdu_ = false;
  // The list needs at least one entry. With two, the sends take entries 0, 1, 1 and so on; a send
  // refused for its length uses up its entry too.
  const SendResult result = config_.send_results[std::min(sends_, config_.send_results.size() - 1)];
  ++sends_;
  // A length that does not match the PDU is refused at once, as modems do.
  if (TpduOctets(pdu) != announced_octets_) return {{{}, CmsError(304)}};
  switch (result) {
    case SendResult::kOk:
      // This send is already counted, so the first reference is 1 and the 256th is 0.
      return {{config_.send_delay, "\r\n+CMGS: " + std::to_string(sends_ % 256) + "\r\n" + kOk}};
    case SendResult::kCmsError:
      return {{config_.send_delay, CmsError(500)}};
    case SendResult::kNone:
      break;
  }
  return {};
}

std::string ModemModel::ReadSlot(int index) const {
  if (index < 1 || index > config_.capacity) return CmsError(321);
  const auto slot = config_.slots.find(index);
  if (slot == config_.slots.end()) return config_.empty_slot_error ? CmsError(321) : kOk;
  const std::string& pdu = slot->second;
  return "\r\n+CMGR: 0,," + std::to_string(TpduOctets(pdu)) + "\r\n" + pdu + "\r\n" + kOk;
}

std::string ModemModel::StorageReply() const {
  const std::string pair =
      std::to_string(config_.slots.size()) + "," + std::to_string(config_.capacity);
  return "\r\n+CPMS: " + pair + "," + pair + "," + pair + "\r\n" + kOk;
}

}  // namespace sim
