// The storage and read replies of the modem, with the echoed command in front, and their bad forms.
#include "smslink/modem_replies.h"

#include <gtest/gtest.h>

namespace smslink {
namespace {

const std::string kPdu = "0891683109000000F0040D91682143658709F100085211514120322306006100620063";

TEST(ParseStorageReply, ReadsUsedCountAndCapacity) {
  struct Case {
    std::string reply;
    int used, capacity;
  };
  const Case cases[] = {
      {"AT+CPMS=\"SM\"\r\r\n+CPMS: 0,50,0,50,0,50\r\n\r\nOK\r\n", 0, 50},
      {"AT+CPMS=\"SM\"\r\r\n+CPMS: 3,50,3,50,3,50\r\n\r\nOK\r\n", 3, 50},
      {"AT+CPMS=\"SM\"\r\r\n+CPMS: 12,40,12,40,12,40\r\n", 12, 40},
      // Cut by the 44-byte read: only the first pair matters.
      {"AT+CPMS=\"SM\"\r\r\n+CPMS: 1,255", 1, 255},
  };
  for (const auto& c : cases) {
    const auto counts = ParseStorageReply(c.reply);
    ASSERT_TRUE(counts) << c.reply;
    EXPECT_EQ(counts->used, c.used);
    EXPECT_EQ(counts->capacity, c.capacity);
  }
}

TEST(ParseStorageReply, RefusesOtherLayouts) {
  const std::string replies[] = {
      "",
      "AT+CPMS=\"SM\"\r\r\nERROR\r\n",
      "\r\n+CPMS: 3,50,3,50,3,50\r\n\r\nOK\r\n",  // no echo
      "AT+CPMS=\"SM\"\r\r\n+CPMS: ",
      "AT+CPMS=\"SM\"\r\r\n+CPMS: 3",
      "AT+CPMS=\"SM\"\r\r\n+CPMS: 3,",
      "AT+CPMS=\"SM\"\r\r\n+CPMS: x,50",
      "AT+CPMS=\"SM\"\r\r\n+CPMS: -3,50",
      "AT+CPMS=\"SM\"\r\r\n+CPMS: 3,+5",
  };
  for (const auto& reply : replies) EXPECT_FALSE(ParseStorageReply(reply)) << reply;
}

TEST(PduOfReadReply, TakesThePduLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"AT+CMGR=3\r\r\n+CMGR: 0,,26\r\n" + kPdu + "\r\n\r\nOK", kPdu},
      {"AT+CMGR=3\r\r\n+CMGR: 1,\"\",26\r\n" + kPdu + "\r\n\r\nOK", ""},  // alpha field not empty
      // A three-digit length and a service-centre part of another length.
      {"AT+CMGR=12\r\r\n+CMGR: 0,,100\r\n07" + std::string(14, '1') + std::string(200, 'A') +
           "\r\n\r\nOK",
       "07" + std::string(14, '1') + std::string(200, 'A')},
      {"AT+CMGR=3\r\r\n+CMGR: 0,,26\r\n00" + kPdu.substr(18) + "\r\n\r\nOK",
       "00" + kPdu.substr(18)},
  };
  for (const auto& [reply, pdu] : cases) {
    const auto got = PduOfReadReply(reply);
    if (pdu.empty()) {
      EXPECT_FALSE(got) << reply;
    } else {
      ASSERT_TRUE(got) << reply;
      EXPECT_EQ(*got, pdu);
    }
  }
}

TEST(PduOfReadReply, RefusesOtherLayouts) {
  const std::string replies[] = {
      "",
      "\r\n+CMGR: 0,,26\r\n" + kPdu + "\r\n\r\nOK",                         // no echo
      "AT+CMGR=3\r\r\n+CMGR: 0\r\n" + kPdu + "\r\n\r\nOK",                  // no comma
      "AT+CMGR=3\r\r\n+CMGR: 0,,xx\r\n" + kPdu + "\r\n\r\nOK",              // no length
      "AT+CMGR=3\r\r\n+CMGR: 0,,26",                                        // no line
      "AT+CMGR=3\r\r\n+CMGR: 0,,26\r\nZZ" + kPdu.substr(2) + "\r\n\r\nOK",  // bad centre length
      "AT+CMGR=3\r\r\n+CMGR: 0,,27\r\n" + kPdu + "\r\n\r\nOK",              // length too long
      "AT+CMGR=3\r\r\n+CMGR: 0,,25\r\n" + kPdu + "\r\n\r\nOK",              // length too short
      "AT+CMGR=3\r\r\n+CMGR: 0,,26\r\n" + kPdu,                             // line not ended
      "AT+CMGR=3\r\r\n+CMGR: 0,,26\r\nFF" + kPdu,                           // centre past the end
      "AT+CMGR=3\r\r\n+CMGR: 0,,0\r\n-8" + kPdu + "\r\n\r\nOK",  // negative centre length
  };
  for (const auto& reply : replies) EXPECT_FALSE(PduOfReadReply(reply)) << reply;
}

TEST(EndsInCmsError, OnlyACompleteResultLine) {
  const std::pair<std::string, bool> cases[] = {
      {"AT+CMGR=5\r\r\n+CMS ERROR: 321\r\n", true},
      {"AT+CMGR=15\r\r\n+CMS ERROR: 500\r\n", true},
      {"+CMS ERROR: 321\r\n", true},                // no echo
      {"AT+CMGR=5\r\r\n+CMS ERROR: 321", false},    // line not ended yet
      {"AT+CMGR=5\r\r\n+CMS ERROR: 321\r", false},  // half the line end
      {"AT+CMGR=5\r\r\nERROR\r\n", false},
      {"AT+CMGR=5\r\r\n\r\nOK\r\n", false},
      // A text that mentions the error is not the result line.
      {"AT+CMGR=5\r\r\n+CMGR: 0,,3\r\n+CMS ERROR: 1 in a PDU line\r\nmore\r\n", false},
      {"", false},
  };
  for (const auto& [reply, want] : cases) EXPECT_EQ(EndsInCmsError(reply), want) << reply;
}

}  // namespace
}  // namespace smslink
