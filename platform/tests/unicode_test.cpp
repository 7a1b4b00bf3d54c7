// UTF-8 <-> UTF-16 conversion: valid text round-trips, malformed input becomes U+FFFD.
#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct RoundTrip {
  std::string utf8;
  std::u16string utf16;
};

TEST(Unicode, ValidTextRoundTrips) {
  const RoundTrip cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},                               // two-byte form
      {"\xE6\x9E\x97", u"\u6797"},                           // 林, three-byte form
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                   // four bytes, a surrogate pair
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL stays inside
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Unicode, MalformedUtf8BecomesReplacement) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\x80", u"\uFFFD"},                                // stray continuation byte
      {"\xE6\x9E", u"\uFFFD\uFFFD"},                      // truncated at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"a\xFFz", u"a\uFFFDz"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Utf8ToUtf16(in), want);
}

TEST(Unicode, CharacterLengthIsZeroWhereNoCharacterBegins) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"a", 1},
      {"张3", 3},
      {"\xEF\xBF\xBD", 3},  // U+FFFD itself
      {"\xF0\x9F\x98\x80", 4},
      {"", 0},
      {"\x80", 0},
      {"\xE5\xBC", 0},
      {"\xC0\xAF", 0},
      {"\xD5\xC5", 0},  // GBK bytes
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Utf8CharLength(in), want) << in;
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, u'a'}),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
}  // namespace platform
