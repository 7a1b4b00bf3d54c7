// Gsm7ToUtf16: both tables of the GSM 7-bit alphabet and the escape's fallbacks.
#include "smslink/gsm7_alphabet.h"

#include <gtest/gtest.h>

namespace smslink {
namespace {

TEST(Gsm7ToUtf16, DefaultTable) {
  const std::pair<uint8_t, char16_t> cases[] = {
      {0x00, u'@'},      {0x01, u'\u00A3'}, {0x02, u'$'},      {0x03, u'\u00A5'}, {0x09, u'\u00C7'},
      {0x0A, u'\n'},     {0x0D, u'\r'},     {0x10, u'\u0394'}, {0x11, u'_'},      {0x1F, u'\u00C9'},
      {0x20, u' '},      {0x24, u'\u00A4'}, {0x40, u'\u00A1'}, {0x41, u'A'},      {0x5F, u'\u00A7'},
      {0x60, u'\u00BF'}, {0x7A, u'z'},      {0x7B, u'\u00E4'}, {0x7E, u'\u00FC'}, {0x7F, u'\u00E0'},
  };
  for (const auto& [septet, want] : cases) {
    EXPECT_EQ(Gsm7ToUtf16({septet}), std::u16string(1, want)) << int{septet};
  }
}

TEST(Gsm7ToUtf16, ExtensionTableTakesTwoSeptetsForOneCharacter) {
  const std::pair<uint8_t, char16_t> cases[] = {
      {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
      {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
  };
  for (const auto& [code, want] : cases) {
    EXPECT_EQ(Gsm7ToUtf16({0x41, 0x1B, code, 0x42}), std::u16string(u"A") + want + u"B")
        << int{code};
  }
}

TEST(Gsm7ToUtf16, EscapeWithoutExtensionShowsAsSpace) {
  const std::pair<std::vector<uint8_t>, std::u16string> cases[] = {
      {{0x1B, 0x41}, u" A"},        // unknown code: read from the default table
      {{0x1B, 0x1B, 0x28}, u" {"},  // the second escape still leads its own pair
      {{0x41, 0x1B}, u"A "},        // nothing follows
  };
  for (const auto& [septets, want] : cases) EXPECT_EQ(Gsm7ToUtf16(septets), want);
}

}  // namespace
}  // namespace smslink
