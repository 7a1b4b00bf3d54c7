// The list text byte for byte, the header rules and the reply prefixes.
#include "upgrade_server/list_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "upgrade_server/reply.h"

namespace upgrade_server {
namespace {

// Pins down the bytes clients have to parse: the list text, the header rules, and the prefixes and
// refusals of replies. Expected values are written out as literals, so a change of layout fails
// here without a server running.
TEST(FormatListText, HeaderThenOneCrLfLinePerFile) {
  const std::vector<ListedFile> files = {
      {"Bin\\a.dll", {}, 1536, "0123456789abcdef0123456789abcdef", 32},
      {"empty.txt", {}, 0, "d41d8cd98f00b204e9800998ecf8427e", 33},
  };
  EXPECT_EQ(FormatListText({'1', "2010.05.18"}, files),
            "1|2010.05.18\r\n"
            "Bin\\a.dll|1536|0123456789abcdef0123456789abcdef|32\r\n"
            "empty.txt|0|d41d8cd98f00b204e9800998ecf8427e|33\r\n");
  EXPECT_EQ(FormatListText({'0', ""}, {}), "0|\r\n");
}

TEST(MakeListHeader, TakesOneDigitAndAOneLineVersion) {
  EXPECT_EQ(MakeListHeader(0, "").mode, '0');
  EXPECT_EQ(MakeListHeader(7, "v").mode, '7');
  EXPECT_EQ(MakeListHeader(1, "2010.05.18 ").version, "2010.05.18 ");  // trailing blank kept
  // UTF-8 goes in and ANSI bytes come out, two for each Chinese character. The literal is split
  // because "\xBE2" would read the 2 as part of the escape.
  EXPECT_EQ(MakeListHeader(1, "版本2").version,
            "\xB0\xE6\xB1\xBE"
            "2");
  for (const int mode : {-1, 10})
    EXPECT_THROW(MakeListHeader(mode, ""), std::invalid_argument) << mode;
  // A line break would end the header line early. The length 3 keeps the zero byte in the string,
  // and the last version has no form in GBK.
  const std::string bad_versions[] = {"a\r\nb", "a\nb", std::string("a\0b", 3), "ก"};
  for (const std::string& version : bad_versions)
    EXPECT_THROW(MakeListHeader(0, version), std::invalid_argument) << version;
}

TEST(Reply, PrefixIsStatusThenBigEndianLength) {
  // 40000 is 0x9C40, so the two high bytes are zero.
  EXPECT_EQ(MakeReplyPrefix(kFileStatus, 40000), (ReplyPrefix{1, 0x00, 0x00, 0x9C, 0x40}));
  EXPECT_EQ(MakeReplyPrefix(kListStatus, 0x01020304), (ReplyPrefix{0, 1, 2, 3, 4}));
}

TEST(Reply, RefusalCarriesAZeroEndedMessageBlock) {
  // The length counts the closing zero: "busy" gives 5, and 1 + 4 + 5 makes 10 bytes.
  EXPECT_EQ(RefusalReply("busy"), std::string("\x02\x00\x00\x00\x05"
                                              "busy\0",
                                              10));
  EXPECT_EQ(RefusalReply(""), std::string("\x02\x00\x00\x00\x01\0", 6));
}

}  // namespace
}  // namespace upgrade_server
