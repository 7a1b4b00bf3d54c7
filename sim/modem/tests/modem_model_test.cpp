// The simulated modem's answers, byte for byte, as the SMS library and real modems exchange them.
#include "sim/modem/modem_model.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/case_name.h"

namespace sim {
namespace {

// Everything the modem sends back for `input`, delays left out.
std::string Output(ModemModel& modem, std::string_view input) {
  std::string out;
  for (const auto& reply : modem.Receive(input)) out += reply.bytes;
  return out;
}

// 70 digits make 35 octets, and the first octet, 08, counts the service-centre part: 35 - 1 - 8 =
// 26, the length ReadStoredSlot expects in +CMGR.
const std::string kPdu = "0891683109000000F0040D91682143658709F100085211514120322306006100620063";

// One row: a modem of this configuration gets the whole input in one call and must send back
// exactly the output.
struct Case {
  const char* name;
  ModemConfig config;
  std::string input;
  std::string output;
};

// A failed case is named in the output by its name, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ModemAnswers : public testing::TestWithParam<Case> {};

TEST_P(ModemAnswers, AreExact) {
  // Each case builds its own modem, so the sends and storage queries counted in one leave the
  // others alone.
  ModemModel modem(GetParam().config);
  EXPECT_EQ(Output(modem, GetParam().input), GetParam().output);
}

// Turning echo off leaves the answer alone in the expected text; otherwise the command and its CR
// come first, as in ReadySim.
ModemConfig Echo(bool on) {
  ModemConfig c;
  c.echo = on;
  return c;
}

// In ReadySim's output the first CR is the echo of the command's own; the CR LF after it opens the
// answer.
INSTANTIATE_TEST_SUITE_P(
    Table, ModemAnswers,
    testing::Values(Case{"ReadySim", {}, "AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n"},
                    Case{"NoEcho", Echo(false), "AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
                    Case{"SimPin",
                         [] {
                           ModemConfig c = Echo(false);
                           c.pin_status = "SIM PIN";
                           return c;
                         }(),
                         "AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
                    Case{"ErrorCommand",
                         [] {
                           ModemConfig c = Echo(false);
                           c.error_commands = {"AT+CPIN?"};
                           return c;
                         }(),
                         "AT+CPIN?\r", "\r\nERROR\r\n"},
                    Case{"SilentCommandStillEchoes",
                         [] {
                           ModemConfig c;
                           // Echo stays on here, so the command comes back though no answer
                           // follows it.
                           c.silent_commands = {"AT+CPIN?"};
                           return c;
                         }(),
                         "AT+CPIN?\r", "AT+CPIN?\r"},
                    Case{"Mute",
                         [] {
                           ModemConfig c;
                           // Echo is left on to show that mute holds it back as well.
                           c.mute = true;
                           return c;
                         }(),
                         "AT+CPIN?\r", ""},
                    Case{"CustomReply",
                         [] {
                           ModemConfig c = Echo(false);
                           // The text goes out as it stands, with no CR LF or OK added, and slot 1
                           // is not looked up.
                           c.replies["AT+CMGR=1"] = "junk";
                           return c;
                         }(),
                         "AT+CMGR=1\r", "junk"},
                    Case{"Indication", Echo(false), "AT+CNMI=2,2,0,0,1\r", "\r\nOK\r\n"},
                    Case{"StorageCounts",
                         [] {
                           ModemConfig c = Echo(false);
                           c.capacity = 50;
                           // One filled slot of 50 gives the pair 1,50, which the reply repeats
                           // three times.
                           c.slots = {{3, kPdu}};
                           return c;
                         }(),
                         "AT+CPMS=\"SM\"\r", "\r\n+CPMS: 1,50,1,50,1,50\r\n\r\nOK\r\n"},
                    Case{"ReadStoredSlot",
                         [] {
                           ModemConfig c = Echo(false);
                           c.slots = {{3, kPdu}};
                           return c;
                         }(),
                         "AT+CMGR=3\r", "\r\n+CMGR: 0,,26\r\n" + kPdu + "\r\n\r\nOK\r\n"},
                    Case{"ReadEmptySlot", Echo(false), "AT+CMGR=2\r", "\r\nOK\r\n"},
                    Case{"ReadEmptySlotAsError",
                         [] {
                           ModemConfig c = Echo(false);
                           // The command is the one of ReadEmptySlot; this switch alone turns its
                           // OK into error 321.
                           c.empty_slot_error = true;
                           return c;
                         }(),
                         "AT+CMGR=2\r", "\r\n+CMS ERROR: 321\r\n"},
                    Case{"ReadPastCapacity", Echo(false), "AT+CMGR=11\r",
                         "\r\n+CMS ERROR: 321\r\n"},
                    Case{"SendPrompt", Echo(false), "AT+CMGS=20\r", "\r\n> "},
                    Case{"SendConfirmed", Echo(false),
                         "AT+CMGS=20\r0011000B812143658709F10008A706006100620063\x1A",
                         "\r\n> \r\n+CMGS: 1\r\n\r\nOK\r\n"},
                    Case{"SendRefused",
                         [] {
                           ModemConfig c = Echo(false);
                           // The PDU has 21 octets, the first being a service-centre length of 0,
                           // so 20 is the right length and the refusal comes from this setting.
                           // SendWrongLength announces 21 for the same PDU and gets 304 instead.
                           c.send_results = {SendResult::kCmsError};
                           return c;
                         }(),
                         "AT+CMGS=20\r0011000B812143658709F10008A706006100620063\x1A",
                         "\r\n> \r\n+CMS ERROR: 500\r\n"},
                    Case{"SendWrongLength", Echo(false),
                         "AT+CMGS=21\r0011000B812143658709F10008A706006100620063\x1A",
                         "\r\n> \r\n+CMS ERROR: 304\r\n"},
                    Case{"SendCancelled", Echo(false), "AT+CMGS=20\r0011\x1B", "\r\n> \r\nOK\r\n"},
                    Case{"Unknown", Echo(false), "AT+XYZ\r", "\r\nERROR\r\n"}),
    test_support::CaseName());

TEST(ModemModel, DeletesSlotsAndCountsThem) {
  ModemConfig c;
  c.echo = false;
  c.slots = {{3, kPdu}, {12, kPdu}};
  // Slot 12 lies beyond the default capacity of 10. Deleting slot 3 of the two leaves the count at
  // 1 of 20.
  c.capacity = 20;
  ModemModel modem(c);
  EXPECT_EQ(Output(modem, "AT+CMGD=3\r"), "\r\nOK\r\n");
  EXPECT_EQ(Output(modem, "AT+CPMS=\"SM\"\r"), "\r\n+CPMS: 1,20,1,20,1,20\r\n\r\nOK\r\n");
  EXPECT_EQ(modem.Slots().count(12), 1u);
}

TEST(ModemModel, SendOutcomesComeInTurnAfterTheDelay) {
  ModemConfig c;
  c.echo = false;
  // The second outcome is the last and so repeats: sends two and three both end at the prompt.
  c.send_results = {SendResult::kOk, SendResult::kNone};
  c.send_delay = std::chrono::milliseconds(1000);
  ModemModel modem(c);
  const std::string send = "AT+CMGS=20\r0011000B812143658709F10008A706006100620063\x1A";
  // Two replies come back: the prompt at index 0, without delay, and the confirmation at index 1,
  // after the configured second.
  const auto first = modem.Receive(send);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].delay, std::chrono::milliseconds(1000));
  EXPECT_EQ(Output(modem, send), "\r\n> ");
  EXPECT_EQ(Output(modem, send), "\r\n> ");
}

TEST(ModemModel, HangsUpAtItsCommandAndTakesNothingMore) {
  ModemConfig c;
  c.hang_up_commands = {"AT+CMGR=2"};
  ModemModel modem(c);
  // All three commands come in one call. The one that hangs up is still echoed, since echo
  // precedes its handling; the one behind it is not even echoed.
  EXPECT_EQ(Output(modem, "AT+CMGR=1\rAT+CMGR=2\rAT+CPIN?\r"), "AT+CMGR=1\r\r\nOK\r\nAT+CMGR=2\r");
  EXPECT_TRUE(modem.HungUp());
  EXPECT_EQ(Output(modem, "AT+CPIN?\r"), "");
}

TEST(ModemModel, FallsSilentAfterAnsweringItsCommand) {
  ModemConfig c;
  c.fall_silent_commands = {"AT+CPMS=\"SM\""};
  ModemModel modem(c);
  // The command behind the one that silences the modem is neither echoed nor answered, in the same
  // call or in a later one.
  EXPECT_EQ(Output(modem, "AT+CPMS=\"SM\"\rAT+CMGR=1\r"),
            "AT+CPMS=\"SM\"\r\r\n+CPMS: 0,10,0,10,0,10\r\n\r\nOK\r\n");
  EXPECT_EQ(Output(modem, "AT+CMGR=1\r"), "");
  EXPECT_FALSE(modem.HungUp()) << "the line stays open";
}

TEST(ModemModel, NextSlotsArriveAtTheSecondStorageQuery) {
  ModemConfig c;
  c.echo = false;
  c.slots = {{2, kPdu}};
  // Slot 1 is new and slot 2 gets a longer text in place of its own, so the count goes from 1 to 2
  // and not to 3.
  c.next_slots = {{1, kPdu}, {2, kPdu + "00"}};
  ModemModel modem(c);
  EXPECT_EQ(Output(modem, "AT+CPMS=\"SM\"\r"), "\r\n+CPMS: 1,10,1,10,1,10\r\n\r\nOK\r\n");
  EXPECT_EQ(Output(modem, "AT+CPMS=\"SM\"\r"), "\r\n+CPMS: 2,10,2,10,2,10\r\n\r\nOK\r\n");
  EXPECT_EQ(modem.Slots().at(2), kPdu + "00");
}

TEST(ModemModel, EchoesThePduAsItComes) {
  ModemModel modem({});
  // No Ctrl-Z is sent, so the PDU stays open and its five characters come back as echo alone.
  EXPECT_EQ(Output(modem, "AT+CMGS=20\r00110"), "AT+CMGS=20\r\r\n> 00110");
}

}  // namespace
}  // namespace sim
