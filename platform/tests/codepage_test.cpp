// The ANSI code page at the edges: GBK (code page 936) on Linux by default and under Wine's zh_CN.
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePage, ChineseTextConvertsBothWays) {
  const std::string gbk = "\xC1\xD6\xCF\xB5\xCD\xB3\xCC\xE1\xCA\xBE";  // 林系统提示
  const std::string utf8 = "林系统提示";
  EXPECT_EQ(AnsiToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
  EXPECT_EQ(AnsiToUtf16(gbk), u"林系统提示");
  EXPECT_EQ(Utf16ToAnsi(u"林系统提示"), gbk);
}

TEST(CodePage, AsciiAndEmptyPassUnchanged) {
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(AnsiToUtf16(""), u"");
  EXPECT_EQ(Utf8ToAnsi("TOPAZRIM 270418"), "TOPAZRIM 270418");
}

TEST(CodePage, UnrepresentableCharacterBecomesQuestionMark) {
  EXPECT_EQ(Utf16ToAnsi(u"a\u0E01b"), "a?b");  // Thai is not in GBK
}

// Bytes from outside: what is valid in GBK is converted, every other byte written as \xNN.
TEST(CodePage, EscapedConversionWritesInvalidBytesAsHex) {
  const struct {
    const char* name;
    std::string ansi;
    std::string utf8;
  } cases[] = {
      {"GBK", "\xD5\xC5\x33", "张3"},
      {"ASCII", "10025", "10025"},
      {"Empty", "", ""},
      {"NeverALeadByte", "\xFF\x31", "\\xFF1"},
      {"LeadByteAtTheEnd", "1\xD5", "1\\xD5"},
      {"LeadByteBeforeABadTrail", "\xD5 \xD5\xC5", "\\xD5 张"},
      {"LeadByteBeforeADigit", "\xFE\x31", "\\xFE1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiToUtf8Escaped(c.ansi), c.utf8);
  }
}

TEST(CodePage, CharacterLengthIsZeroForABadStart) {
  EXPECT_EQ(AnsiCharLength("\xD5\xC5\x33"), 2u);
  EXPECT_EQ(AnsiCharLength("3"), 1u);
  EXPECT_EQ(AnsiCharLength("\xD5"), 0u);
  EXPECT_EQ(AnsiCharLength("\xFF\xC5"), 0u);
  EXPECT_EQ(AnsiCharLength(""), 0u);
}

TEST(CodePage, KeyTextIsSixteenAnsiBytes) {
  EXPECT_EQ(Utf8ToAnsi("TOPAZRIM林270418").size(), 16u);
}

}  // namespace
}  // namespace platform
