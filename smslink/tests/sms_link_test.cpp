// The four operations against the modem simulator on a real pseudo-terminal: results, what the
// modem received byte for byte, and the bounds that make every call end.
#include "smslink/sms_link.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/serial_port.h"
#include "platform/unicode.h"
#include "smslink/sms_pdu.h"
#include "smslink/submit_parts.h"
#include "smslink/tests/modem_simulator_process.h"
#include "tests/support/case_name.h"

namespace smslink {
namespace {

using testing::ModemSimulatorProcess;
using Options = std::vector<std::string>;

// No device stands behind this path, so opening it fails; CheckModem reports that as result 4,
// while SendSMS and ReceiveSMS throw SerialPortError.
const std::string kMissingPort = "/dev/no-such-modem";
// Sender 8612345678901, 2025-11-15 14:02:23, "abc".
const std::string kAbcPdu =
    "0891683109000000F0040D91682143658709F100085211514120322306006100620063";
// A record is time, '#', number, '#', text and a closing '|'. The PDU gives the sender as
// 8612345678901 and the record as 12345678901, without the leading 86.
const std::string kAbcRecord = "2025-11-15 14:02:23#12345678901#abc|";
// Sender 8613800138000, same time, "你好，世界".
const std::string kChinesePdu =
    "0891683109000000F0040D91683108108300F00008521151412032230A4F60597DFF0C4E16754C";
// The default host gets its text as UTF-8, the encoding of this literal; the GBK test further down
// installs a converter instead.
const std::string kChineseRecord = "2025-11-15 14:02:23#13800138000#你好，世界|";
// Each receive that opens its port starts with this command, so the expected bytes of the receive
// tests start with it too.
const std::string kStorage = "AT+CPMS=\"SM\"\r";

// One simulator set-up with the result and the exact bytes it must lead to. The options are the
// simulator's command-line arguments.
struct CheckCase {
  const char* name;
  Options options;
  int32_t result;
  std::string received;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckModemTest : public ::testing::TestWithParam<CheckCase> {};

// Result and traffic are checked together, because a right result could still hide a command too
// many. Only the ready SIM may be followed by the second command, AT+CNMI.
TEST_P(CheckModemTest, AnswersAndSendsOnlyWhatItShould) {
  ModemSimulatorProcess modem(GetParam().options);
  SmsLink link;
  EXPECT_EQ(link.CheckModem(modem.Port()), GetParam().result);
  EXPECT_EQ(modem.Received(), GetParam().received);
}

// Result 0 is a ready SIM, 1 a PIN still wanted by card or phone, 2 an ERROR reply, 3 no reply at
// all. Result 4 is a reply that is not recognised, which includes a correct status without the
// command's echo before it, as "EchoOff" shows.
INSTANTIATE_TEST_SUITE_P(
    Modems, CheckModemTest,
    ::testing::Values(
        CheckCase{"ReadySimSwitchesIndicationOn", {}, 0, "AT+CPIN?\rAT+CNMI=2,2,0,0,1\r"},
        CheckCase{"SimPin", {"--pin", "SIM PIN"}, 1, "AT+CPIN?\r"},
        CheckCase{"PhonePin", {"--pin", "PH-SIM PIN"}, 1, "AT+CPIN?\r"},
        CheckCase{"Error", {"--error", "AT+CPIN?"}, 2, "AT+CPIN?\r"},
        CheckCase{"Silence", {"--mute"}, 3, "AT+CPIN?\r"},
        CheckCase{"EchoOff", {"--no-echo"}, 4, "AT+CPIN?\r"},
        CheckCase{"UnknownStatus", {"--pin", "BLOCKED"}, 4, "AT+CPIN?\r"}),
    test_support::CaseName());

// Unlike a send or a receive, the check must not let the port's exception out: the caller sees 4,
// the same value as for an unrecognised reply.
TEST(CheckModem, PortThatDoesNotExistIsFour) {
  SmsLink link;
  EXPECT_EQ(link.CheckModem(kMissingPort), 4);
}

// The link has not been given a port when CloseModem is called, so closing must cope with having
// nothing open.
TEST(CloseModem, WritesNothing) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  link.CloseModem();
  EXPECT_EQ(modem.Received(), "");
}

// The simulator holds its confirmation back for 1000 ms, so a send that looked for the answer only
// once, right after writing, would return 0 here.
TEST(SendSms, ConfirmationAfterOneSecondIsOne) {
  ModemSimulatorProcess modem({"--send-delay", "1000"});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", u"abc", modem.Port()), 1);
  // The 42-character PDU is announced as its 20 octets after the service-centre length.
  EXPECT_EQ(modem.Received(), "AT+CMGS=20\r0011000B812143658709F10008A706006100620063\x1A");
  // A send leaves SmsMode at 1, where a receive leaves it at 0. Both OK flags must be down again,
  // or the next operation would start in the middle of this one.
  EXPECT_EQ(link.Values().SmsMode, 1);
  EXPECT_FALSE(link.Values().WaitingForOk);
  EXPECT_FALSE(link.Values().OkReceived);
}

// Five characters are five UTF-16 units and so ten octets, hence the length 0A before the text.
// The whole PDU is 25 octets, announced as 24 because the first one is not counted.
TEST(SendSms, ChineseTextGoesAsUcs2) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("13800138000", platform::Utf8ToUtf16("你好，世界"), modem.Port()), 1);
  EXPECT_EQ(modem.Received(), "AT+CMGS=24\r0011000B813108108300F00008A70A4F60597DFF0C4E16754C\x1A");
}

// The parameter is the simulator's --send-result: an error reply or no reply. SendSMS does not
// tell the two apart; both return 0.
class UnconfirmedSend : public ::testing::TestWithParam<const char*> {};

TEST_P(UnconfirmedSend, IsZeroAfterTheWait) {
  ModemSimulatorProcess modem({"--send-result", GetParam()});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", u"abc", modem.Port()), 0);
  // The flag has to be cleared on the failing path as well, not just when a confirmation arrives.
  EXPECT_FALSE(link.Values().WaitingForOk);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UnconfirmedSend, ::testing::Values("cms-error", "none"),
                         [](const auto& info) {
                           // The names are spelled out because a test name may not hold the hyphen
                           // of "cms-error". Any value but "none" becomes "CmsError", so a third
                           // parameter needs a name of its own: gtest refuses duplicates. The
                           // std::string makes this a comparison of text and not of pointers.
                           return std::string(info.param) == "none" ? "Silence" : "CmsError";
                         });

// The length has to be checked before the first byte is written: a command sent without its PDU
// would leave the modem waiting at its prompt. The refusal is reported as 0, like an unconfirmed
// send.
TEST(SendSms, PduLongerThanTheSendBufferIsNotSent) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  // 700 characters of header and number alone.
  EXPECT_EQ(link.SendSMS(std::string(690, '1'), u"abc", modem.Port()), 0);
  EXPECT_EQ(modem.Received(), "");
}

// Each "AT+CMGS=n" CR with its PDU and Ctrl-Z, as the modem should receive them.
std::string Submissions(const std::vector<std::string>& pdus) {
  std::string bytes;
  for (const auto& pdu : pdus) {
    // Two hex characters make an octet, and the leading service-centre octet is not counted. A
    // full part of 67 units to an 11-digit number has 310 characters and is announced as 154.
    bytes += "AT+CMGS=" + std::to_string(pdu.size() / 2 - 1) + "\r" + pdu + "\x1A";
  }
  return bytes;
}

// 200 units are too many for one message of 70 and are cut into parts of 67, 67 and 66. The
// running alphabet makes a lost or swapped part visible.
std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

// The expected bytes come from EncodeSubmitPdus, whose own tests cover the cutting; this test is
// about the order on the wire and the result for the whole text.
TEST(SendSms, LongTextGoesInConfirmedParts) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", LongText(), modem.Port()), 1);
  // The reference 1 passed here must equal the one a fresh link gives its first long text. It is
  // part of every PDU, so another starting value would change all three.
  const auto pdus = EncodeSubmitPdus(LongText(), "12345678901", 1);
  ASSERT_EQ(pdus.size(), 3u);
  EXPECT_EQ(modem.Received(), Submissions(pdus));
  EXPECT_EQ(link.Values().ConcatReference, 1);
}

// The results are used up in order: part one is confirmed, part two refused. Part three must not
// be sent, and the call as a whole returns 0 although one part went out.
TEST(SendSms, LongTextStopsAtTheFirstRefusedPart) {
  ModemSimulatorProcess modem({"--send-result", "ok", "--send-result", "cms-error"});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", LongText(), modem.Port()), 0);
  const auto pdus = EncodeSubmitPdus(LongText(), "12345678901", 1);
  EXPECT_EQ(modem.Received(), Submissions({pdus[0], pdus[1]}));
}

TEST(SendSms, PortThatDoesNotExistRaisesItsError) {
  SmsLink link;
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
  try {
    link.SendSMS("12345678901", u"abc", kMissingPort);
    FAIL() << "no error";
  } catch (const platform::SerialPortError& e) {
    EXPECT_STREQ(e.what(), "Cannot open device /dev/no-such-modem");
  }
}

// One state of the card and what a receive must make of it: the result, the text handed back and
// every command sent.
struct ReceiveCase {
  const char* name;
  Options options;
  int32_t result;
  std::string messages;
  std::string received;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const ReceiveCase& c, std::ostream* out) {
  *out << c.name;
}

class ReceiveSmsTest : public ::testing::TestWithParam<ReceiveCase> {};

// The result says whether anything was read, not how much: the case with two records also expects
// 1.
TEST_P(ReceiveSmsTest, ReadsDecodesAndDeletes) {
  ModemSimulatorProcess modem(GetParam().options);
  SmsLink link;
  // The caller's string starts out filled to show that a receive replaces its content and does not
  // append to it, even when the store is empty.
  std::string messages = "left from before";
  EXPECT_EQ(link.ReceiveSMS(messages, modem.Port()), GetParam().result);
  EXPECT_EQ(messages, GetParam().messages);
  EXPECT_EQ(modem.Received(), GetParam().received);
}

// Both ends are included: Reads(1, 3) is the read commands for slots 1, 2 and 3. With from above
// to it is empty.
std::string Reads(int from, int to) {
  std::string bytes;
  for (int i = from; i <= to; ++i) bytes += "AT+CMGR=" + std::to_string(i) + "\r";
  return bytes;
}

// Mostly used with 3, the number of times a slot is read before it is passed over.
std::string Times(int n, const std::string& bytes) {
  std::string all;
  for (int i = 0; i < n; ++i) all += bytes;
  return all;
}

// The doubled backslashes put a backslash and a letter into the simulator's argument, not a
// control character. The 900 characters in the middle make the reply far longer than that of a
// real message.
const std::string kOverlongReply = "AT+CMGR=1\\r\\n" + std::string(900, 'X') + "\\r\\nOK\\r\\n";
// The reply announces 26 octets, which is right for the whole of kAbcPdu, but carries only its
// first 40 characters. The announced length and the line therefore disagree.
const std::string kWrongLayout =
    "\\r\\n+CMGR: 0,,26\\r\\n" + kAbcPdu.substr(0, 40) + "\\r\\n\\r\\nOK\\r\\n";

// Reading ends when the stored messages have been met, not at the capacity: with 12 slots and one
// message in slot 11, slot 12 is not read. Each message is deleted straight after its own read. A
// slot that fails three times is passed over without a delete, so its message stays on the card.
INSTANTIATE_TEST_SUITE_P(
    Stores, ReceiveSmsTest,
    ::testing::Values(
        ReceiveCase{"EmptyStoreReadsNoSlot", {}, 0, "", kStorage},
        ReceiveCase{"StorageError", {"--error", "AT+CPMS=\"SM\""}, 0, "", kStorage},
        ReceiveCase{"StorageSilence", {"--silent", "AT+CPMS=\"SM\""}, 0, "", kStorage},
        ReceiveCase{"OneMessageInSlotThree",
                    {"--slot", "3", kAbcPdu},
                    1,
                    kAbcRecord,
                    kStorage + Reads(1, 3) + "AT+CMGD=3\r"},
        ReceiveCase{"TwoDigitSlots",
                    {"--capacity", "12", "--slot", "11", kAbcPdu},
                    1,
                    kAbcRecord,
                    kStorage + Reads(1, 11) + "AT+CMGD=11\r"},
        ReceiveCase{"RecordsInSlotOrder",
                    {"--slot", "1", kChinesePdu, "--slot", "2", kAbcPdu},
                    1,
                    kChineseRecord + kAbcRecord,
                    kStorage + "AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=2\rAT+CMGD=2\r"},
        ReceiveCase{"SlotAnsweringErrorForeverIsPassedOver",
                    {"--capacity", "3", "--slot", "2", kAbcPdu, "--slot", "3", kAbcPdu, "--error",
                     "AT+CMGR=2"},
                    1,
                    kAbcRecord,
                    kStorage + "AT+CMGR=1\r" + Times(3, "AT+CMGR=2\r") + "AT+CMGR=3\rAT+CMGD=3\r"},
        ReceiveCase{"SilentSlotIsPassedOver",
                    {"--capacity", "2", "--slot", "1", kAbcPdu, "--slot", "2", kAbcPdu, "--silent",
                     "AT+CMGR=1"},
                    1,
                    kAbcRecord,
                    kStorage + Times(3, "AT+CMGR=1\r") + "AT+CMGR=2\rAT+CMGD=2\r"},
        ReceiveCase{"OverlongReplyIsCutAndPassedOver",
                    {"--capacity", "2", "--slot", "1", kAbcPdu, "--slot", "2", kAbcPdu, "--reply",
                     "AT+CMGR=1", kOverlongReply},
                    1,
                    kAbcRecord,
                    kStorage + Times(3, "AT+CMGR=1\r") + "AT+CMGR=2\rAT+CMGD=2\r"},
        ReceiveCase{"EchoOffStorageReplyIsNotRecognised",
                    {"--capacity", "2", "--no-echo", "--slot", "1", kAbcPdu},
                    0,
                    "",
                    kStorage},
        ReceiveCase{"PduLineOfAnotherLengthIsPassedOver",
                    {"--capacity", "2", "--slot", "1", kAbcPdu, "--slot", "2", kAbcPdu, "--reply",
                     "AT+CMGR=1", kWrongLayout},
                    1,
                    kAbcRecord,
                    kStorage + Times(3, "AT+CMGR=1\r") + "AT+CMGR=2\rAT+CMGD=2\r"}),
    test_support::CaseName());

// The second call on the same card finds nothing, which proves that the delete command took effect
// and was not merely sent. It must also empty the string that the first call filled.
TEST(ReceiveSms, DeletedMessagesAreGoneFromTheCard) {
  ModemSimulatorProcess modem({"--slot", "1", kAbcPdu});
  SmsLink link;
  std::string messages;
  ASSERT_EQ(link.ReceiveSMS(messages, modem.Port()), 1);
  EXPECT_EQ(link.ReceiveSMS(messages, modem.Port()), 0);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(link.Values().SmsMode, 0);
}

// The callback gets the new record and the whole text so far, with that record already in it. For
// the second message that is the second record alone, then both joined.
TEST(ReceiveSms, TellsOfEachRecordAsItIsAppended) {
  ModemSimulatorProcess modem(
      {"--capacity", "2", "--slot", "1", kChinesePdu, "--slot", "2", kAbcPdu});
  SmsLink link;
  std::string messages;
  std::vector<std::pair<std::string, std::string>> told;
  link.ReceiveSMS(messages, modem.Port(), [&](const std::string& record, const std::string& all) {
    // Both strings are copied into the list, so later growth of the collected text cannot change
    // what was noted for an earlier record.
    told.emplace_back(record, all);
  });
  const std::vector<std::pair<std::string, std::string>> want{
      {kChineseRecord, kChineseRecord}, {kAbcRecord, kChineseRecord + kAbcRecord}};
  EXPECT_EQ(told, want);
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". An empty search text would give the length plus one.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An SmsLink whose host keeps its log lines.
struct LoggingLink {
  // The callback keeps a reference to the vector, which must outlive the host and every link made
  // from it.
  static SmsHost Host(std::vector<std::string>& lines) {
    SmsHost host;
    host.log = [&lines](const std::string& line) { lines.push_back(line); };
    return host;
  }
  // Declared before the link so that it is constructed first and destroyed last. A copy of this
  // struct would go on logging into the vector of the original.
  std::vector<std::string> lines;
  SmsLink link{Host(lines)};
};

// Here an empty slot answers with an error instead of an empty reply. That must count as empty
// after one read; repeating it three times, as for a slot that answers a plain ERROR, would mean
// up to 93 reads for these 31 slots.
TEST(ReceiveSms, CmsErrorSlotsAreEmptyAtOnce) {
  ModemSimulatorProcess modem(
      {"--empty-slot", "error", "--capacity", "31", "--slot", "31", kAbcPdu});
  SmsLink link;
  std::string messages;
  EXPECT_EQ(link.ReceiveSMS(messages, modem.Port()), 1);
  EXPECT_EQ(messages, kAbcRecord);
  EXPECT_EQ(Count(modem.Received(), "AT+CMGR="), 31u) << "each slot is read once";
  EXPECT_EQ(modem.Received(), kStorage + Reads(1, 31) + "AT+CMGD=31\r");
}

// A message in slot 2 between good ones in slots 1 and 3; two more arrive for the next call.
struct BadSlotCase {
  const char* name;
  std::string pdu;
  std::string record;  // empty: cannot be decoded, stays on the card
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const BadSlotCase& c, std::ostream* out) {
  *out << c.name;
}

class BadSlot : public ::testing::TestWithParam<BadSlotCase> {};

// Whatever slot 2 holds, slots 1 and 3 must be read and deleted in the same call. The card has
// four slots, but the first call stops after slot 3, where the last of its three messages is.
TEST_P(BadSlot, NeverBlocksTheSlotsAfterIt) {
  const BadSlotCase& c = GetParam();
  ModemSimulatorProcess modem({"--capacity", "4", "--slot", "1", kAbcPdu, "--slot", "2", c.pdu,
                               "--slot", "3", kChinesePdu, "--next-slot", "1", kChinesePdu,
                               "--next-slot", "4", kAbcPdu});
  LoggingLink host;
  std::string messages;
  EXPECT_EQ(host.link.ReceiveSMS(messages, modem.Port()), 1);
  // For an undecodable message the record is empty and adds nothing, so this one expectation
  // serves both kinds of case.
  EXPECT_EQ(messages, kAbcRecord + c.record + kChineseRecord);
  // Only a message that gave a record is deleted. One that cannot be decoded is read once, not
  // three times, and left alone.
  const std::string slot_two = c.record.empty() ? "AT+CMGR=2\r" : "AT+CMGR=2\rAT+CMGD=2\r";
  const std::string first =
      kStorage + "AT+CMGR=1\rAT+CMGD=1\r" + slot_two + "AT+CMGR=3\rAT+CMGD=3\r";
  EXPECT_EQ(modem.Received(), first);
  // Leaving a message on the card is logged in one line that names the slot; a message that is
  // short but readable is not logged. The check is an ASSERT because the next lines index the
  // vector.
  ASSERT_EQ(host.lines.size(), c.record.empty() ? 1u : 0u);
  if (c.record.empty()) {
    EXPECT_NE(host.lines[0].find("slot 2"), std::string::npos) << host.lines[0];
  }

  // The next call passes over what is left in slot 2 again and reads the new messages.
  EXPECT_EQ(host.link.ReceiveSMS(messages, modem.Port()), 1);
  EXPECT_EQ(messages, kChineseRecord + kAbcRecord);
  // Received() covers the simulator's whole life, so the bytes of the first call come first. Slot
  // 2 is read once more in both kinds of case, either still undecodable or now empty.
  EXPECT_EQ(modem.Received(),
            first + kStorage + "AT+CMGR=1\rAT+CMGD=1\r" + Reads(2, 4) + "AT+CMGD=4\r");
}

// Takes the PDU by value, so the shared constant stays as it is. The position must lie inside the
// string, as it is not checked.
std::string WithCharacter(std::string pdu, size_t at, char c) {
  pdu[at] = c;
  return pdu;
}

// Ends in the middle of an octet: the next character completes the data coding, "8" to 08 for
// UCS-2 and "4" to 04 for 8-bit data.
const std::string kHead = "0891683109000000F0040D91682143658709F1000";
// Each octet has its digits swapped: 52 11 51 is 25-11-15 and 41 20 32 is 14:02:23. The last octet
// is the time zone, which the record does not show.
const std::string kTime = "52115141203223";
const std::string kRecordHead = "2025-11-15 14:02:23#12345678901#";

// The two short cases announce 0A, ten octets, but carry four and three; what is there becomes the
// text. In the third the user data is six octets while its header claims ten, so nothing is left
// for text and the record closes empty. Character 60 of kAbcPdu is inside the text, so there a
// single bad digit rejects the whole message.
INSTANTIATE_TEST_SUITE_P(
    Pdus, BadSlot,
    ::testing::Values(
        BadSlotCase{"ShortUcs2TextGivesItsUnits", kHead + "8" + kTime + "0A00610062",
                    kRecordHead + "ab|"},
        BadSlotCase{"ShortEightBitDataGivesItsOctets", kHead + "4" + kTime + "0A48690A",
                    kRecordHead + "Hi\n|"},
        BadSlotCase{"HeaderLongerThanTheDataGivesNoText",
                    "0891683109000000F0440D91682143658709F1000852115141203223060A0003A7020100",
                    kRecordHead + "|"},
        BadSlotCase{"NotHexadecimalStaysOnTheCard", WithCharacter(kAbcPdu, 60, 'X'), ""},
        BadSlotCase{"CutBeforeTheTimeStampStaysOnTheCard",
                    "0891683109000000F0041B91111111111111111111111111111100085211", ""}),
    test_support::CaseName());

// The modem hangs up or falls silent during a receive: the messages read and deleted before are
// the caller's, and no more are claimed.
struct ModemGoneCase {
  const char* name;
  Options options;
  bool raises;
  std::string messages;
  std::string received;
  // Part of the error's text, raised or logged.
  std::string error;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const ModemGoneCase& c, std::ostream* out) {
  *out << c.name;
}

class ErrorDuringReceive : public ::testing::TestWithParam<ModemGoneCase> {};

// The rule is that an error is raised only while there is nothing to lose. Once a record has been
// read, the call returns 1 with the records and the error goes to the log, because an exception
// could make the caller drop messages already deleted from the card.
TEST_P(ErrorDuringReceive, KeepsEveryRecordRead) {
  const ModemGoneCase& c = GetParam();
  Options options{"--slot", "1", kAbcPdu, "--slot", "2", kChinesePdu, "--slot", "3", kAbcPdu};
  // Added after the three stored messages that all cases share, so a case names only its fault
  // and, if it needs one, a capacity.
  options.insert(options.end(), c.options.begin(), c.options.end());
  ModemSimulatorProcess modem(options);
  LoggingLink host;
  std::string messages;
  if (c.raises) {
    try {
      host.link.ReceiveSMS(messages, modem.Port());
      // Not FAIL(), which would return at once and skip the checks of text and traffic below.
      ADD_FAILURE() << "no error";
    } catch (const platform::SerialPortError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // An error that is raised must not be logged as well, or the host would report it twice.
    EXPECT_TRUE(host.lines.empty());
  } else {
    EXPECT_EQ(host.link.ReceiveSMS(messages, modem.Port()), 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_NE(host.lines[0].find(c.error), std::string::npos) << host.lines[0];
  }
  EXPECT_EQ(messages, c.messages);
  EXPECT_EQ(modem.Received(), c.received);
}

const std::string kSilence = "The modem stopped answering.";

// The command that makes the modem hang up still counts as received. In the last case the second
// record is kept although its delete failed: a record is added to the text before the delete is
// sent.
INSTANTIATE_TEST_SUITE_P(
    HangUps, ErrorDuringReceive,
    ::testing::Values(ModemGoneCase{"BeforeAnyRecordRaises",
                                    {"--hang-up", "AT+CMGR=1"},
                                    true,
                                    "",
                                    kStorage + "AT+CMGR=1\r",
                                    "Unable to"},
                      ModemGoneCase{"AfterOneRecord",
                                    {"--hang-up", "AT+CMGR=2"},
                                    false,
                                    kAbcRecord,
                                    kStorage + "AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=2\r",
                                    "Unable to"},
                      ModemGoneCase{"WhileDeletingTheSecond",
                                    {"--hang-up", "AT+CMGD=2"},
                                    false,
                                    kAbcRecord + kChineseRecord,
                                    kStorage + "AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=2\rAT+CMGD=2\r",
                                    "Unable to"}),
    test_support::CaseName());

// Two slots' worth of silent reads end the call, however large the store: a store of 999 slots
// would otherwise be read 2,997 times at 500 ms each.
INSTANTIATE_TEST_SUITE_P(
    SilentModems, ErrorDuringReceive,
    ::testing::Values(ModemGoneCase{"AfterTheStorageQueryRaises",
                                    {"--capacity", "999", "--fall-silent", "AT+CPMS=\"SM\""},
                                    true,
                                    "",
                                    kStorage + Times(3, "AT+CMGR=1\r") + Times(3, "AT+CMGR=2\r"),
                                    kSilence},
                      ModemGoneCase{"AfterOneRecord",
                                    {"--capacity", "999", "--fall-silent", "AT+CMGD=1"},
                                    false,
                                    kAbcRecord,
                                    kStorage + "AT+CMGR=1\rAT+CMGD=1\r" + Times(3, "AT+CMGR=2\r") +
                                        Times(3, "AT+CMGR=3\r"),
                                    kSilence},
                      // Echoes but never answers a read: as good as gone.
                      ModemGoneCase{
                          "EchoingOnly",
                          {"--capacity", "999", "--silent", "AT+CMGR=1", "--silent", "AT+CMGR=2"},
                          true,
                          "",
                          kStorage + Times(3, "AT+CMGR=1\r") + Times(3, "AT+CMGR=2\r"),
                          kSilence}),
    test_support::CaseName());

// An 8-bit message from 8612345678901 with the given octets as its user data.
std::string EightBitPdu(int first, int count) {
  std::string hex;
  for (int octet = first; octet < first + count; ++octet) {
    // High digit first: octet 0x9C gives '9' and then 'C'. The octet must stay below 0x100, or the
    // index would leave the digit string.
    hex += "0123456789ABCDEF"[octet >> 4];
    hex += "0123456789ABCDEF"[octet & 0xF];
  }
  // The length is fixed at 80, which is 128 octets, so the count has to be 0x80 for the PDU to
  // agree with itself. Both callers pass that.
  return kHead + "4" + kTime + "80" + hex;
}

TEST(ReceiveSms, EightBitOctetsReachTheHostAsTheyAre) {
  // All 256 octet values are covered in two messages, since one message holds at most 140 octets.
  ModemSimulatorProcess modem({"--slot", "1", EightBitPdu(0x00, 0x80), "--slot", "2",
                               EightBitPdu(0x80, 0x80), "--slot", "3", kChinesePdu});
  // A host whose text is GBK: text is converted into it, 8-bit octets are not text.
  SmsHost gbk;
  // This converter is for text. If the 8-bit octets went through it too, those from 0x80 up would
  // be taken for broken UTF-8 and not arrive unchanged.
  gbk.text = [](std::string_view utf8) { return platform::Utf8ToAnsi(utf8); };
  SmsLink link(gbk);
  std::string messages;
  ASSERT_EQ(link.ReceiveSMS(messages, modem.Port()), 1);
  std::string all_bytes;
  for (int octet = 0; octet < 0x100; ++octet) all_bytes += static_cast<char>(octet);
  EXPECT_EQ(messages, kRecordHead + all_bytes.substr(0, 0x80) + "|" + kRecordHead +
                          all_bytes.substr(0x80) + "|" + platform::Utf8ToAnsi(kChineseRecord));
  // Five characters of two bytes each and the closing '|'. In UTF-8 they would take fifteen bytes,
  // so this fails if the conversion did nothing.
  EXPECT_EQ(platform::Utf8ToAnsi(kChineseRecord).size(), kRecordHead.size() + 10 + 1)
      << "the Chinese text is GBK";
}

// The string is emptied before the port is opened; a caller that catches the error does not find
// old messages in it.
TEST(ReceiveSms, PortThatDoesNotExistRaisesItsError) {
  SmsLink link;
  std::string messages = "old";
  EXPECT_THROW(link.ReceiveSMS(messages, kMissingPort), platform::SerialPortError);
  EXPECT_EQ(messages, "");
}

}  // namespace
}  // namespace smslink
