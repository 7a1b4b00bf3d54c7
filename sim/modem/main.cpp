// modemsim: a GSM modem on a pseudo-terminal for tests and demos of the SMS library. Prints the
// device path on its first line, then answers until it is ended.
#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "sim/modem/modem_model.h"
#include "sim/modem/reply_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends the replies that are due, keeping their order, and says how long until the next one.
std::chrono::milliseconds SendDue(std::multimap<Clock::time_point, std::string>& pending,
                                  platform::PseudoTerminal& pty) {
  // The first entry is the earliest, and entries with equal times stay in insertion order. The
  // clock is read again on each pass, so replies that fall due during a write go out as well.
  while (!pending.empty() && pending.begin()->first <= Clock::now()) {
    pty.Write(pending.begin()->second);
    pending.erase(pending.begin());
  }
  // With nothing queued the caller waits 200 ms at a time and then comes round again.
  if (pending.empty()) return std::chrono::milliseconds(200);
  // Rounded up, because a remainder of 0.4 ms cut down to 0 would make the main loop spin until
  // the reply is due.
  return std::chrono::ceil<std::chrono::milliseconds>(pending.begin()->first - Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A GSM modem in PDU mode on a pseudo-terminal.", "modemsim"};
  app.set_config("--config", "", "read these options from a file (TOML or INI)");
  sim::ModemConfig config;
  bool no_echo = false;
  // Without --send-result, the single "ok" makes every send succeed.
  std::vector<std::string> errors, silent, hang_ups, fall_silent, sends{"ok"};
  std::vector<std::pair<std::string, std::string>> replies;
  std::vector<std::pair<int, std::string>> slots, next_slots;
  int send_delay_ms = 0;
  std::string empty_slot = "ok", log_path;

  app.add_flag("--no-echo", no_echo, "do not echo commands");
  app.add_flag("--mute", config.mute, "neither echo nor answer anything");
  app.add_option("--pin", config.pin_status, "status word of +CPIN (READY, SIM PIN, PH-SIM PIN)");
  app.add_option("--error", errors, "answer this whole command line with ERROR");
  app.add_option("--silent", silent, "echo this command line but never answer it");
  app.add_option("--hang-up", hang_ups, "at this whole command line close the line and end");
  app.add_option("--fall-silent", fall_silent,
                 "answer this whole command line, then echo and answer nothing more (the line "
                 "stays open)");
  app.add_option("--reply", replies, "COMMAND TEXT: answer COMMAND with TEXT (\\r \\n \\xHH)");
  // The check matters for the conversion further down, which would take any other word for "none".
  app.add_option("--send-result", sends, "outcome of each AT+CMGS in turn (last repeats)")
      ->check(CLI::IsMember({"ok", "cms-error", "none"}));
  app.add_option("--send-delay", send_delay_ms, "milliseconds from the Ctrl-Z to the outcome");
  app.add_option("--capacity", config.capacity, "number of slots of the SIM store");
  app.add_option("--slot", slots, "INDEX PDU: a message stored in that slot");
  app.add_option("--next-slot", next_slots,
                 "INDEX PDU: a message that arrives in that slot once the card has been read "
                 "(at the second AT+CPMS)");
  app.add_option("--empty-slot", empty_slot, "answer to AT+CMGR of an empty slot")
      ->check(CLI::IsMember({"ok", "error"}));
  app.add_option("--log", log_path, "append every byte received to this file");
  // Returns from main on a bad option or a request for help, before any terminal is created.
  CLI11_PARSE(app, argc, argv);

  config.echo = !no_echo;
  config.error_commands.insert(errors.begin(), errors.end());
  config.silent_commands.insert(silent.begin(), silent.end());
  config.hang_up_commands.insert(hang_ups.begin(), hang_ups.end());
  config.fall_silent_commands.insert(fall_silent.begin(), fall_silent.end());
  // The text is decoded here, once, so the model holds the bytes to send. For a repeated command
  // the last --reply wins.
  for (const auto& [command, text] : replies) config.replies[command] = sim::ReplyText(text);
  // Emptied first, so that only the outcomes listed in sends count, in their order.
  config.send_results.clear();
  for (const auto& s : sends) {
    config.send_results.push_back(s == "ok"          ? sim::SendResult::kOk
                                  : s == "cms-error" ? sim::SendResult::kCmsError
                                                     : sim::SendResult::kNone);
  }
  config.send_delay = std::chrono::milliseconds(send_delay_ms);
  for (const auto& [index, pdu] : slots) config.slots[index] = pdu;
  for (const auto& [index, pdu] : next_slots) config.next_slots[index] = pdu;
  config.empty_slot_error = empty_slot == "error";

  // Binary mode keeps the received bytes unaltered, and append mode keeps the logs of earlier
  // runs. Without a path the stream stays closed, which the loop tests.
  std::ofstream log;
  if (!log_path.empty()) log.open(log_path, std::ios::binary | std::ios::app);
  // The configuration is moved away here, so every option must have been copied into it by now.
  sim::ModemModel modem(std::move(config));
  const auto pty = platform::PseudoTerminal::Create();
  // The terminal exists before its path is printed, so a reader can open it at once. endl flushes,
  // without which a program reading through a pipe could wait forever while the loop runs.
  std::cout << pty->DevicePath() << std::endl;

  // Replies waiting for their time, keyed by the moment they are due.
  std::multimap<Clock::time_point, std::string> pending;
  for (;;) {
    // The argument is evaluated first, so due replies leave before the wait begins, and the wait
    // lasts no longer than until the next one.
    const std::string bytes = pty->Read(SendDue(pending, *pty));
    // Nothing arrived in time; going round again sends what has fallen due meanwhile.
    if (bytes.empty()) continue;
    // One time for the whole batch: replies with the same delay get equal keys and so keep the
    // model's order, while one delayed by 500 ms lets later answers with no delay overtake it.
    const auto now = Clock::now();
    // Flushed at each read, so the log is complete even when the process is killed.
    if (log.is_open()) log.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
    for (auto& reply : modem.Receive(bytes)) pending.emplace(now + reply.delay, reply.bytes);
    // Asked only after the bytes have gone through the model, which decides on the hang-up;
    // replies still queued at that point are not sent.
    if (modem.HungUp()) return 0;  // closing the line is what the port sees
  }
}
