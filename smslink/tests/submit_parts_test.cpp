// Single and concatenated SMS-SUBMIT PDUs: the header of each part and how the text is cut.
#include "smslink/submit_parts.h"

#include <gtest/gtest.h>

#include "platform/unicode.h"
#include "smslink/sms_pdu.h"

namespace smslink {
namespace {

// The UTF-16 units a part carries after its six-octet header, read back from its PDU.
std::u16string PartText(const std::string& pdu, size_t user_data) {
  std::u16string text;
  for (size_t i = user_data + 12; i + 3 < pdu.size(); i += 4) {
    text += static_cast<char16_t>(std::stoi(pdu.substr(i, 4), nullptr, 16));
  }
  return text;
}

std::u16string Letters(size_t n) {
  std::u16string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

TEST(EncodeSubmitPdus, SeventyUnitsGoInOnePlainPdu) {
  for (const size_t n : {0u, 1u, 70u}) {
    const auto pdus = EncodeSubmitPdus(Letters(n), "12345678901", 9);
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0], EncodePdu(Letters(n), "12345678901"));
  }
}

TEST(EncodeSubmitPdus, LongerTextGoesInPartsWithAConcatenationHeader) {
  const std::u16string text = Letters(200);
  const auto pdus = EncodeSubmitPdus(text, "12345678901", 0xA7);
  ASSERT_EQ(pdus.size(), 3u);
  // "0051": header indicator set; then the address, PID, DCS and validity as in a single PDU.
  const std::string head = "0051000B812143658709F10008A7";
  const size_t user_data = head.size() + 2;
  const size_t units[] = {67, 67, 66};
  std::u16string joined;
  for (size_t i = 0; i < pdus.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pdus[i].substr(0, head.size()), head);
    EXPECT_EQ(std::stoi(pdus[i].substr(head.size(), 2), nullptr, 16), 6 + 2 * units[i]);
    EXPECT_EQ(pdus[i].substr(user_data, 12), "050003A703" + std::string("0") + char('1' + i));
    EXPECT_LE(6 + 2 * units[i], 140u);  // within one message's user data
    joined += PartText(pdus[i], user_data);
  }
  EXPECT_EQ(joined, text);
}

TEST(EncodeSubmitPdus, NeverSplitsASurrogatePair) {
  std::u16string text = Letters(66) + u"\U0001F600" + Letters(10);
  const auto pdus = EncodeSubmitPdus(text, "123", 1);
  ASSERT_EQ(pdus.size(), 2u);
  const size_t user_data = std::string(
                               "0051000381"
                               "21F3"
                               "0008A7")
                               .size() +
                           2;
  EXPECT_EQ(PartText(pdus[0], user_data), Letters(66));
  EXPECT_EQ(PartText(pdus[1], user_data), u"\U0001F600" + Letters(10));
}

TEST(EncodeSubmitPdus, MoreThan255PartsIsRefused) {
  EXPECT_EQ(EncodeSubmitPdus(Letters(255 * 67), "1", 1).size(), 255u);
  EXPECT_TRUE(EncodeSubmitPdus(Letters(255 * 67 + 1), "1", 1).empty());
}

}  // namespace
}  // namespace smslink
