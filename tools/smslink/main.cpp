// smslink: the SMS library's operations on the command line, for checking a modem by hand and for
// scripts: check the modem, send a message, read and delete the messages on the SIM card.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "platform/console_text.h"
#include "platform/serial_port.h"
#include "platform/unicode.h"
#include "smslink/sms_link.h"
#include "tools/common/parse_arguments.h"

namespace {

// For send and receive: the operation ran, but the modem did not confirm the message or the card
// held none. check returns the modem's result as its status instead.
constexpr int kNotDone = 1;
constexpr int kFailure = 2;

// The default covers 4 and every value not listed, so a line is printed whatever CheckModem
// returns.
const char* CheckMeaning(int32_t result) {
  switch (result) {
    case 0:
      return "SIM card ready; new-message indication switched on";
    case 1:
      return "the SIM card or the phone asks for a PIN or PUK";
    case 2:
      return "the modem answered ERROR";
    case 3:
      return "the port opened but nothing came";
    default:
      return "the port failed or the reply was not recognised";
  }
}

// Serves both as the library's log hook and for final errors; standard error keeps these lines out
// of the results on standard output.
void Report(const std::string& line) {
  std::cerr << "smslink: " << platform::ToConsole(line) << std::endl;
}

int Fail(const std::string& reason) {
  Report(reason);
  return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Send and receive short messages through a GSM modem on a serial port.", "smslink"};
  app.require_subcommand(1);
  std::string port, number, text;

  CLI::App* check = app.add_subcommand(
      "check",
      "Test the modem and the SIM card and switch on new-message indication; the exit "
      "status is the result: 0 ready, 1 PIN asked, 2 ERROR, 3 no answer, 4 port failed");
  CLI::App* send = app.add_subcommand(
      "send",
      "Send one message (in parts when it is long); exit status 0 when the modem "
      "confirmed it, 1 when it did not");
  CLI::App* receive = app.add_subcommand(
      "receive",
      "Print each message on the SIM card as time#sender#text on its own line and "
      "delete it; exit status 0 when the card held messages, 1 when it held none");
  // One port variable can serve all three subcommands because exactly one of them is parsed per
  // run.
  for (CLI::App* command : {check, send, receive}) {
    command->add_option("--port", port, "serial port: a device path, or COM1 and so on on Windows")
        ->required();
  }
  send->add_option("NUMBER", number, "destination number, decimal digits")->required();
  send->add_option("TEXT", text, "message text")->required();

  try {
    tools::ParseArguments(app, argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    return Fail(e.what());
  }

  smslink::SmsHost host;
  // Set before the link is built from host, which is declared first and so also outlives the link.
  host.log = Report;
  smslink::SmsLink link(host);
  try {
    if (*check) {
      const int32_t result = link.CheckModem(port);
      std::cout << result << " " << CheckMeaning(result) << "\n";
      // The number printed is also the exit status: a result of 3 prints "3 the port opened but
      // nothing came" and ends with 3.
      return result;
    }
    // SendSMS reports success as 1, which becomes the shell's 0; any other result becomes
    // kNotDone.
    if (*send) return link.SendSMS(number, platform::Utf8ToUtf16(text), port) == 1 ? 0 : kNotDone;
    std::string messages;
    // Output comes from the callback, one record at a time; the collected string is not read here.
    const int32_t result = link.ReceiveSMS(messages, port, [](const std::string& record, auto&) {
      // Drops the record's last character, since endl ends the line itself and flushes it at once.
      // For an empty record size() - 1 wraps to the largest size_t, and substr still gives an
      // empty string.
      std::cout << platform::ToConsole(record.substr(0, record.size() - 1)) << std::endl;
    });
    return result == 1 ? 0 : kNotDone;
  } catch (const platform::SerialPortError& e) {
    return Fail(e.what());
  }
}
