// The four operations against the modem simulator on a real pseudo-terminal: results, what the
// modem received byte for byte, and the bounds that make every call end.
#include "smslink/sms_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/unicode.h"
#include "smslink/sms_pdu.h"
#include "smslink/submit_parts.h"
#include "smslink/tests/modem_simulator_process.h"

namespace smslink {
namespace {

using testing::ModemSimulatorProcess;
using Options = std::vector<std::string>;

const std::string kMissingPort = "/dev/no-such-modem";
// Sender 8612345678901, 2025-11-15 14:02:23, "abc".
const std::string kAbcPdu =
    "0891683109000000F0040D91682143658709F100085211514120322306006100620063";
const std::string kAbcRecord = "2025-11-15 14:02:23#12345678901#abc|";
// Sender 8613800138000, same time, "你好，世界".
const std::string kChinesePdu =
    "0891683109000000F0040D91683108108300F00008521151412032230A4F60597DFF0C4E16754C";
const std::string kChineseRecord = "2025-11-15 14:02:23#13800138000#你好，世界|";
const std::string kStorage = "AT+CPMS=\"SM\"\r";

struct CheckCase {
  const char* name;
  Options options;
  int32_t result;
  std::string received;
};

class CheckModemTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckModemTest, AnswersAndSendsOnlyWhatItShould) {
  ModemSimulatorProcess modem(GetParam().options);
  SmsLink link;
  EXPECT_EQ(link.CheckModem(modem.Port()), GetParam().result);
  EXPECT_EQ(modem.Received(), GetParam().received);
}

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
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckModem, PortThatDoesNotExistIsFour) {
  SmsLink link;
  EXPECT_EQ(link.CheckModem(kMissingPort), 4);
}

TEST(CloseModem, WritesNothing) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  link.CloseModem();
  EXPECT_EQ(modem.Received(), "");
}

TEST(SendSms, ConfirmationAfterOneSecondIsOne) {
  ModemSimulatorProcess modem({"--send-delay", "1000"});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", u"abc", modem.Port()), 1);
  // The 42-character PDU is announced as its 20 octets after the service-centre length.
  EXPECT_EQ(modem.Received(), "AT+CMGS=20\r0011000B812143658709F10008A706006100620063\x1A");
  EXPECT_EQ(link.Values().SmsMode, 1);
  EXPECT_FALSE(link.Values().WaitingForOk);
  EXPECT_FALSE(link.Values().OkReceived);
}

TEST(SendSms, ChineseTextGoesAsUcs2) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("13800138000", platform::Utf8ToUtf16("你好，世界"), modem.Port()), 1);
  EXPECT_EQ(modem.Received(), "AT+CMGS=24\r0011000B813108108300F00008A70A4F60597DFF0C4E16754C\x1A");
}

class UnconfirmedSend : public ::testing::TestWithParam<const char*> {};

TEST_P(UnconfirmedSend, IsZeroAfterTheWait) {
  ModemSimulatorProcess modem({"--send-result", GetParam()});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", u"abc", modem.Port()), 0);
  EXPECT_FALSE(link.Values().WaitingForOk);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UnconfirmedSend, ::testing::Values("cms-error", "none"),
                         [](const auto& info) {
                           return std::string(info.param) == "none" ? "Silence" : "CmsError";
                         });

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
    bytes += "AT+CMGS=" + std::to_string(pdu.size() / 2 - 1) + "\r" + pdu + "\x1A";
  }
  return bytes;
}

std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

TEST(SendSms, LongTextGoesInConfirmedParts) {
  ModemSimulatorProcess modem({});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", LongText(), modem.Port()), 1);
  const auto pdus = EncodeSubmitPdus(LongText(), "12345678901", 1);
  ASSERT_EQ(pdus.size(), 3u);
  EXPECT_EQ(modem.Received(), Submissions(pdus));
  EXPECT_EQ(link.Values().ConcatReference, 1);
}

TEST(SendSms, LongTextStopsAtTheFirstRefusedPart) {
  ModemSimulatorProcess modem({"--send-result", "ok", "--send-result", "cms-error"});
  SmsLink link;
  EXPECT_EQ(link.SendSMS("12345678901", LongText(), modem.Port()), 0);
  const auto pdus = EncodeSubmitPdus(LongText(), "12345678901", 1);
  EXPECT_EQ(modem.Received(), Submissions({pdus[0], pdus[1]}));
}

TEST(SendSms, PortThatDoesNotExistRaisesItsError) {
  SmsLink link;
  try {
    link.SendSMS("12345678901", u"abc", kMissingPort);
    FAIL() << "no error";
  } catch (const platform::SerialPortError& e) {
    EXPECT_STREQ(e.what(), "Cannot open device /dev/no-such-modem");
  }
}

struct ReceiveCase {
  const char* name;
  Options options;
  int32_t result;
  std::string messages;
  std::string received;
};

class ReceiveSmsTest : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceiveSmsTest, ReadsDecodesAndDeletes) {
  ModemSimulatorProcess modem(GetParam().options);
  SmsLink link;
  std::string messages = "left from before";
  EXPECT_EQ(link.ReceiveSMS(messages, modem.Port()), GetParam().result);
  EXPECT_EQ(messages, GetParam().messages);
  EXPECT_EQ(modem.Received(), GetParam().received);
}

std::string Reads(int from, int to) {
  std::string bytes;
  for (int i = from; i <= to; ++i) bytes += "AT+CMGR=" + std::to_string(i) + "\r";
  return bytes;
}

std::string Times(int n, const std::string& bytes) {
  std::string all;
  for (int i = 0; i < n; ++i) all += bytes;
  return all;
}

const std::string kOverlongReply = "AT+CMGR=1\\r\\n" + std::string(900, 'X') + "\\r\\nOK\\r\\n";
const std::string kWrongLayout =
    "\\r\\n+CMGR: 0,,26\\r\\n" + kAbcPdu.substr(0, 40) + "\\r\\n\\r\\nOK\\r\\n";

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
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveSms, DeletedMessagesAreGoneFromTheCard) {
  ModemSimulatorProcess modem({"--slot", "1", kAbcPdu});
  SmsLink link;
  std::string messages;
  ASSERT_EQ(link.ReceiveSMS(messages, modem.Port()), 1);
  EXPECT_EQ(link.ReceiveSMS(messages, modem.Port()), 0);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(link.Values().SmsMode, 0);
}

TEST(ReceiveSms, TellsOfEachRecordAsItIsAppended) {
  ModemSimulatorProcess modem(
      {"--capacity", "2", "--slot", "1", kChinesePdu, "--slot", "2", kAbcPdu});
  SmsLink link;
  std::string messages;
  std::vector<std::pair<std::string, std::string>> told;
  link.ReceiveSMS(messages, modem.Port(), [&](const std::string& record, const std::string& all) {
    told.emplace_back(record, all);
  });
  const std::vector<std::pair<std::string, std::string>> want{
      {kChineseRecord, kChineseRecord}, {kAbcRecord, kChineseRecord + kAbcRecord}};
  EXPECT_EQ(told, want);
}

TEST(ReceiveSms, UndecodablePduKeepsEarlierRecordsAndStaysOnTheCard) {
  std::string bad = kAbcPdu;
  bad[60] = 'X';  // inside the UCS2 text
  ModemSimulatorProcess modem({"--slot", "1", kAbcPdu, "--slot", "2", bad});
  SmsLink link;
  std::string messages;
  EXPECT_THROW(link.ReceiveSMS(messages, modem.Port()), PduConversionError);
  EXPECT_EQ(messages, kAbcRecord);
  EXPECT_EQ(modem.Received(), kStorage + "AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=2\r");
}

TEST(ReceiveSms, PortThatDoesNotExistRaisesItsError) {
  SmsLink link;
  std::string messages = "old";
  EXPECT_THROW(link.ReceiveSMS(messages, kMissingPort), platform::SerialPortError);
  EXPECT_EQ(messages, "");
}

}  // namespace
}  // namespace smslink
