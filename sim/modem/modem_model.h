// A GSM modem in PDU mode as its serial line sees it: bytes in, timed replies out.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class SendResult { kOk, kCmsError, kNone };

struct ModemConfig {
  bool echo = true;
  // Neither echo nor answers: a port with nothing behind it.
  bool mute = false;
  // The status word of +CPIN: READY, SIM PIN, PH-SIM PIN, SIM PUK...
  std::string pin_status = "READY";
  // Whole command lines (without CR) answered "ERROR", or echoed and never answered.
  std::set<std::string> error_commands;
  std::set<std::string> silent_commands;
  // Whole command lines at which the modem hangs up: it is gone, as when its cable is pulled.
  std::set<std::string> hang_up_commands;
  // Whole command lines after whose answer the modem falls silent for good with its line still
  // open, as a crashed modem does: nothing more is echoed or answered.
  std::set<std::string> fall_silent_commands;
  // Whole command lines answered with a given text instead of the usual reply.
  std::map<std::string, std::string> replies;
  // The outcome of each AT+CMGS in turn; the last one repeats.
  std::vector<SendResult> send_results{SendResult::kOk};
  std::chrono::milliseconds send_delay{0};
  // The SIM store: slot index (from 1) to the PDU text it holds.
  int capacity = 10;
  std::map<int, std::string> slots;
  // Messages that arrive once the card has been read: stored at the second storage query.
  std::map<int, std::string> next_slots;
  // How an empty slot answers AT+CMGR: "OK", or "+CMS ERROR: 321" as some modems do.
  bool empty_slot_error = false;
};

struct TimedReply {
  std::chrono::milliseconds delay;
  std::string bytes;
};

class ModemModel {
 public:
  explicit ModemModel(ModemConfig config) : config_(std::move(config)) {}

  // The modem's answer to bytes from the line, in order; delays count from their arrival. Once it
  // has hung up it takes nothing more.
  std::vector<TimedReply> Receive(std::string_view bytes);

  const std::map<int, std::string>& Slots() const { return config_.slots; }
  bool HungUp() const { return hung_up_; }

 private:
  std::string Answer(const std::string& command);
  std::vector<TimedReply> FinishPdu();
  std::string ReadSlot(int index) const;
  std::string StorageReply() const;

  ModemConfig config_;
  std::string line_;
  bool in_pdu_ = false;
  int announced_octets_ = 0;
  size_t sends_ = 0;
  int storage_queries_ = 0;
  bool hung_up_ = false;
};

}  // namespace sim
