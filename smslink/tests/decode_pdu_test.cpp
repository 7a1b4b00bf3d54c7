// TDecode: sender, time stamp and text of received SMS-DELIVER PDUs, and its errors on bad ones.
#include <gtest/gtest.h>

#include <string>

#include "smslink/sms_pdu.h"

namespace smslink {
namespace {

// Runs TDecode over SMS-DELIVER texts written as hex digits and checks the sender, time and text
// it hands back, the positions it exposes, and its two kinds of error. Good messages mostly go as
// Case rows through ExpectDecodes, which decodes each into a fresh Decoded whose placeholders show
// what was left alone. Deliver builds a message around given user data and Text the result
// expected from it. Malformed messages call the decoder directly, since the values must be
// readable after it throws.
constexpr char kWorkedExample[] =
    "0891683109000000F0040D91682143658709F100085211514120322306006100620063";

struct Decoded {
  std::string sender = "(sender)";  // the caller's values, to see which ones decoding reached
  std::string time = "(time)";
  std::string text = "(text)";
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
  return os << "{" << d.sender << " | " << d.time << " | " << d.text << "}";
}

Decoded DecodeText(const std::string& pdu) {
  Decoded d;
  TDecode(pdu).Decode(d.sender, d.time, d.text);
  return d;
}

struct Case {
  std::string name;
  std::string pdu;
  Decoded want;
};

void ExpectDecodes(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(DecodeText(c.pdu), c.want) << c.name;
}

// Sender and time are stored in swapped pairs: 52 11 51 41 20 32 reads 25 11 15 14 02 23, and the
// seventh time octet, the zone, is dropped. Length 06 counts octets, so three UCS2 units follow.
TEST(TDecode, WorkedExample) {
  TDecode decoder(kWorkedExample);
  std::string sender, time, text;
  decoder.Decode(sender, time, text);
  EXPECT_EQ(sender, "12345678901");
  EXPECT_EQ(time, "2025-11-15 14:02:23");
  EXPECT_EQ(text, "abc");

  // Counted from zero, the service-centre part ends at 2 + 2 * 8 = 18. TimeLoopStart and TextStart
  // count from one instead: the time stamp and the text begin at offsets 42 and 58, yet the fields
  // hold 43 and 59.
  EXPECT_EQ(decoder.TpduStart, 18);
  EXPECT_EQ(decoder.AddressStart, 24);
  EXPECT_EQ(decoder.PidStart, 38);
  EXPECT_EQ(decoder.SctsStart, 42);
  EXPECT_EQ(decoder.TimeLoopStart, 43);
  EXPECT_EQ(decoder.UdlStart, 56);
  EXPECT_EQ(decoder.TextStart, 59);
  EXPECT_EQ(decoder.Alphabet, 2);
}

TEST(TDecode, TextUnder56CharactersKeepsCallerValues) {
  const std::string worked = kWorkedExample;
  // The 55-character cut lacks just the last digit of the time stamp. The row of Z characters
  // shows that the length is checked before any digit is converted.
  for (const std::string& pdu : {std::string(), worked.substr(0, 55), std::string(55, 'Z')}) {
    EXPECT_EQ(DecodeText(pdu), Decoded{}) << pdu;
  }
}

TEST(TDecode, ServiceCentreAndTrimming) {
  // The first row needs four characters of text: without a service centre, three would leave 54
  // characters, under the 56 at which decoding starts.
  ExpectDecodes({
      {"no service centre: decoded from position 2",
       "00040D91682143658709F1000852115141203223080061006200630064",
       {"12345678901", "2025-11-15 14:02:23", "abcd"}},
      {"trailing CR LF and blanks",
       std::string(kWorkedExample) + " \r\n",
       {"12345678901", "2025-11-15 14:02:23", "abc"}},
      {"lowercase digits",
       "0891683109000000f0040d91682143658709f100085211514120322306006100620063",
       {"12345678901", "2025-11-15 14:02:23", "abc"}},
  });
}

TEST(TDecode, Sender) {
  const std::string sc = "0891683109000000F004";
  const std::string rest = "000852115141203223080061006200630064";
  const Decoded base{"", "2025-11-15 14:02:23", "abcd"};
  auto with_sender = [&](std::string sender) {
    Decoded d = base;
    d.sender = std::move(sender);
    return d;
  };
  // The count octet gives digits, not octets: 0D is 13, stored in 14 characters with F as filler.
  // 683108108300F0 swaps to 8613800138000F; without the filler and the leading 86 it is
  // 13800138000.
  ExpectDecodes({
      {"international, 86 dropped", sc + "0D91683108108300F0" + rest, with_sender("13800138000")},
      {"national beginning with 86 loses it too", sc + "0781682143F5" + rest, with_sender("12345")},
      {"odd count loses its filler", sc + "05812143F5" + rest, with_sender("12345")},
      {"short code", sc + "05810180F6" + rest, with_sender("10086")},
      {"even count", sc + "0A813108108300" + rest, with_sender("1380013800")},
      {"one digit", sc + "0181F0" + rest, with_sender("0")},
  });
}

TEST(TDecode, TimeGetsCentury20AndDropsZone) {
  const std::string head = "0891683109000000F0040D91683108108300F00008";
  ExpectDecodes({
      {"end of century",
       head + "99211332959580" + "020061",
       {"13800138000", "2099-12-31 23:59:59", "a"}},
      {"start of century",
       head + "00101000000000" + "020061",
       {"13800138000", "2000-01-01 00:00:00", "a"}},
  });
}

TEST(TDecode, AlphabetIsBits3And2OfTheCodingScheme) {
  struct AlphabetCase {
    std::string dcs;
    std::string user_data;  // length octet and data
    int32_t alphabet;
    std::string text;
  };
  // The alphabet is (scheme >> 2) & 3: 18 is binary 0001 1000, whose bits 3 and 2 are 10, so 2.
  const AlphabetCase cases[] = {
      {"00", "0361F118", 0, "abc"},
      {"04", "03616263", 1, "abc"},
      {"08", "06006100620063", 2, "abc"},
      {"18", "06006100620063", 2, "abc"},     // UCS2 with a message class
      {"F0", "02E834", 0, "hi"},              // high bits not examined
      {"0C", "06006100620063", 3, "(text)"},  // reserved: text keeps the caller's value
  };
  for (const auto& c : cases) {
    TDecode decoder("0891683109000000F0040D91683108108300F000" + c.dcs + "52115141203223" +
                    c.user_data);
    Decoded d;
    decoder.Decode(d.sender, d.time, d.text);
    EXPECT_EQ(decoder.Alphabet, c.alphabet) << c.dcs;
    EXPECT_EQ(d.text, c.text) << c.dcs;
    EXPECT_EQ(d.sender, "13800138000");
  }
}

// Builds a DELIVER from sender 8613800138000 at 2025-11-15 14:02:23 with the given first octet,
// coding scheme and user data (length octet included).
std::string Deliver(const std::string& first, const std::string& dcs, const std::string& ud) {
  // Everything before the user data takes exactly 56 characters, so even the shortest user data
  // gets past the length check to the real decoding.
  return "0891683109000000F0" + first + "0D91683108108300F000" + dcs + "52115141203223" + ud;
}

Decoded Text(std::string text) {
  return {"13800138000", "2025-11-15 14:02:23", std::move(text)};
}

TEST(TDecode, Ucs2) {
  // D83D and DE00 join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone D83D becomes U+FFFD,
  // and the unit after it is still read.
  ExpectDecodes({
      {"Chinese", Deliver("04", "08", "0A4F60597DFF0C4E16754C"), Text("你好，世界")},
      {"surrogate pair joined", Deliver("04", "08", "04D83DDE00"), Text("\U0001F600")},
      {"unpaired surrogate", Deliver("04", "08", "04D83D0041"), Text("\uFFFDA")},
      {"odd length drops the incomplete unit", Deliver("04", "08", "050061006200"), Text("ab")},
      {"empty", Deliver("04", "08", "00"), Text("")},
  });
}

// 8-bit data is not text: each octet comes out as that byte, whatever its value, 0x00 included.
TEST(TDecode, EightBitOctetsComeOutAsTheBytesThemselves) {
  for (const int first : {0x00, 0x80}) {
    std::string hex, bytes;
    for (int octet = first; octet < first + 0x80; ++octet) {
      hex += "0123456789ABCDEF"[octet >> 4];
      hex += "0123456789ABCDEF"[octet & 0xF];
      bytes += static_cast<char>(octet);
    }
    const Decoded d = DecodeText(Deliver("04", "04", "80" + hex));
    EXPECT_EQ(d.text, bytes) << "octets from " << first;
    EXPECT_EQ(d.text.size(), 0x80u);
  }
}

TEST(TDecode, SevenBitUsesTheGsmAlphabet) {
  // The length counts septets. Seven of them fill 49 of 56 bits, and the spare seven bits would
  // read as an extra @ if the count did not stop there. In the second row 0x18 = 24 septets give
  // 14 characters, ten of them escaped pairs.
  ExpectDecodes({
      {"7 septets in 7 octets", Deliver("04", "00", "0761F1985C369F01"), Text("abcdefg")},
      {"default and extension tables",
       Deliver("04", "00", "18808060BFA16C509BD4E6B5E16D7A1BDF06B8296F14"),
       Text("@£$ä^{}\\[~]|€\f")},
      {"escape before an unknown code", Deliver("04", "00", "04C14D5008"), Text("A AB")},
      {"escape at the end", Deliver("04", "00", "02C10D"), Text("A ")},
      {"fewer octets than the length: what is there", Deliver("04", "00", "0AE8329BFD06"),
       Text("hello")},
      {"a final odd character ignored", Deliver("04", "00", "0AE8329BFD06E"), Text("hello")},
  });
}

TEST(TDecode, UserDataHeaderIsPassedOver) {
  // First octet 44 is 04 plus the header flag 0x40. A 7-bit length includes the header in septets:
  // 05 and its five octets are 48 bits, rounded up to 7 septets, so 0x12 - 7 = 11 characters
  // remain. The longer header fills exactly 8, and 0x13 - 8 is 11 again.
  ExpectDecodes({
      {"7-bit, 8-bit reference, one fill bit",
       Deliver("44", "00", "12050003A70201D06536FB0DBABFE56C32"), Text("hello world")},
      {"7-bit, 16-bit reference, no fill bits",
       Deliver("44", "00", "13060804ABCD0301E8329BFD06DDDF723619"), Text("hello world")},
      {"UCS2", Deliver("44", "08", "0A050003A702014F60597D"), Text("你好")},
      {"8-bit", Deliver("44", "04", "08050003A7020148E9"), Text("H\xE9")},
      {"header only", Deliver("44", "08", "06050003A70201"), Text("")},
  });
}

// A modem may hand over a message whose user data is shorter than its length octet says: sender
// and time are whole, and the text is what the data holds.
TEST(TDecode, ShortUserDataGivesWhatItHolds) {
  // A header that claims more than there is gives an empty text, not an error: one 7-bit row has a
  // header of 7 septets in a length of 5, and the UCS2 row asks for 11 octets where 10 follow.
  ExpectDecodes({
      {"UCS2 cut after two units",
       "0891683109000000F0040D91682143658709F10008521151412032230600610062",
       {"12345678901", "2025-11-15 14:02:23", "ab"}},
      {"UCS2 cut inside a unit", Deliver("04", "08", "0A4F60597DF"), Text("你好")},
      {"8-bit cut", Deliver("04", "04", "0548E9"), Text("H\xE9")},
      {"8-bit with no data", Deliver("04", "04", "05"), Text("")},
      {"UCS2 header longer than the data", Deliver("44", "08", "060A0003A7020100610062"), Text("")},
      {"7-bit header longer than the data", Deliver("44", "00", "05050003A70201"), Text("")},
      {"header flag with no data", Deliver("44", "04", "00050003A70201"), Text("")},
      {"header flag at the end of the text", Deliver("44", "04", "00"), Text("")},
      {"7-bit header cut", Deliver("44", "00", "0A050003A7"), Text("")},
      {"8-bit header cut", Deliver("44", "04", "0A0500"), Text("")},
  });
}

TEST(TDecode, MalformedTextRaisesNamedErrors) {
  struct Bad {
    std::string name;
    std::string pdu;
    bool conversion;  // PduConversionError, else PduFormatError
    std::string message;
  };
  // The last row is exactly 56 characters: enough to pass the length check, with nothing left for
  // the length octet. Sender counts 20 and 1B, 32 and 27 digits, push the later fields out to
  // where the text ends.
  const Bad cases[] = {
      {"service-centre length",
       "G891683109000000F0040D91682143658709F100085211514120322306006100620063", true,
       "'$G' is not a valid integer value"},
      {"sender digit", "0891683109000000F0040D9168214365870XF100085211514120322306006100620063",
       true, "'$X' is not a valid integer value"},
      {"time stamp digit", "0891683109000000F0040D91682143658709F1000852115141203+2306006100620063",
       true, "'$+' is not a valid integer value"},
      {"UCS2 digit", "0891683109000000F0040D91682143658709F100085211514120322306006100620g63", true,
       "'$g' is not a valid integer value"},
      {"7-bit digit", Deliver("04", "00", "03E1F1 8"), true, "'$ ' is not a valid integer value"},
      {"8-bit digit", Deliver("04", "04", "0248G9"), true, "'$G' is not a valid integer value"},
      {"service-centre part past the end",
       "FF91683109000000F0040D91682143658709F100085211514120322306006100620063", false,
       "PDU text ends inside the sender's number"},
      {"sender longer than the text",
       "0891683109000000F004FF91682143658709F100085211514120322306006100620063", false,
       "PDU text ends inside the sender's number"},
      {"no data coding scheme", "0891683109000000F00420911111111111111111111111111111111100", false,
       "PDU text ends inside the data coding scheme"},
      {"time stamp cut", "0891683109000000F0041B91111111111111111111111111111100085211", false,
       "PDU text ends inside the time stamp"},
      {"no user-data length", "0891683109000000F0040D91683108108300F0000852115141203223", false,
       "PDU text ends inside the user-data length"},
  };
  for (const auto& c : cases) {
    Decoded d;
    try {
      TDecode(c.pdu).Decode(d.sender, d.time, d.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PduConversionError& e) {
      EXPECT_TRUE(c.conversion) << c.name;
      EXPECT_EQ(e.what(), c.message) << c.name;
    } catch (const PduFormatError& e) {
      EXPECT_FALSE(c.conversion) << c.name;
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
    // Even a bad digit in the last text octet must leave the caller's text as it was. Sender and
    // time are not checked here.
    EXPECT_EQ(d.text, "(text)") << c.name;
  }
}

}  // namespace
}  // namespace smslink
