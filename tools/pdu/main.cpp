// pdu: builds the SMS-SUBMIT PDU text of a message and takes received SMS-DELIVER PDU texts
// apart, the way the SMS library does, for checking modem traffic by hand.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "platform/console_text.h"
#include "platform/unicode.h"
#include "smslink/sms_pdu.h"
#include "tools/common/parse_arguments.h"

namespace {

// Shared by a mistake on the command line and by a PduError, so a script sees 2 for either and 0
// when the work was done or help was printed.
constexpr int kFailure = 2;

// Hands back the status so that a caller can report and leave main in one return statement.
int Fail(const std::string& reason) {
  std::cerr << "pdu: " << platform::ToConsole(reason) << "\n";
  return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Encode and decode SMS PDU texts.", "pdu"};
  app.require_subcommand(1);

  std::string number, text, hex;
  CLI::App* encode =
      app.add_subcommand("encode", "Print the SMS-SUBMIT PDU text (UCS2) of a message");
  encode->add_option("NUMBER", number, "destination number, digits as they go into the address")
      ->required();
  encode->add_option("TEXT", text, "message text")->required();
  CLI::App* decode = app.add_subcommand(
      "decode",
      "Print sender, time and text of an SMS-DELIVER PDU text with its service-centre part");
  decode->add_option("HEX", hex, "the PDU text, hexadecimal digit pairs")->required();

  try {
    tools::ParseArguments(app, argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    return Fail(e.what());
  }

  try {
    if (*encode) {
      std::cout << smslink::EncodePdu(platform::Utf8ToUtf16(text), number) << "\n";
    } else {
      std::string sender, time, message;
      smslink::TDecode(hex).Decode(sender, time, message);
      std::cout << "sender: " << platform::ToConsole(sender) << "\n"
                << "time: " << platform::ToConsole(time) << "\n"
                << "text: " << platform::ToConsole(message) << "\n";
    }
  } catch (const smslink::PduError& e) {
    return Fail(e.what());
  }
  return 0;
}
