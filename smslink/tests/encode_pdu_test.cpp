// EncodePdu and TextToUcs2Hex: the SMS-SUBMIT text byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "smslink/sms_pdu.h"

namespace smslink {
namespace {

TEST(EncodePdu, WorkedExample) {
  EXPECT_EQ(EncodePdu(u"abc", "12345678901"), "0011000B812143658709F10008A706006100620063");
}

TEST(EncodePdu, AddressCountsDigitsAndSwapsPairs) {
  struct Case {
    std::string number;
    std::string address;  // length, type of address, swapped digits
  };
  const Case cases[] = {
      {"123", "038121F3"},                      // odd: filler before swapping, not counted
      {"1234", "04812143"},                     // even: no filler
      {"8613800138000", "0D81683108108300F0"},  // "86" is written as given, never "91"
      {"+123", "04811+32"},                     // not checked: characters go in unchanged
      {"", "0081"},
      {std::string(300, '1'), "12C81" + std::string(300, '1')},  // "%2.2X" grows to three digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodePdu(u"a", c.number), "001100" + c.address + "0008A7020061") << c.number;
  }
}

TEST(EncodePdu, UserDataLengthCountsOctets) {
  struct Case {
    std::u16string text;
    std::string tail;  // from the user-data length on
  };
  const Case cases[] = {
      {u"", "00"},
      {u"你好", "044F60597D"},
      {u"\U0001F600", "04D83DDE00"},  // a surrogate pair is two units
      {std::u16string(128, u'a'), "100" +
                                      [] {
                                        std::string hex;
                                        for (int i = 0; i < 128; ++i) hex += "0061";
                                        return hex;
                                      }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodePdu(c.text, "123"), "001100038121F30008A7" + c.tail);
  }
}

TEST(TextToUcs2Hex, FourUppercaseDigitsPerUnit) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"A", "0041"},
      {u"\u00E9\u6797", "00E96797"},
      {u"\uFFFF", "FFFF"},
      {std::u16string(1, u'\0'), "0000"},
      {u"\U0001F600", "D83DDE00"},
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(TextToUcs2Hex(text), hex);
}

}  // namespace
}  // namespace smslink
