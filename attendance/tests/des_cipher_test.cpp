// DES against published known-answer vectors and the text rules of the settings file.
#include "attendance/des_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace attendance {
namespace {

// Test-side hex decoding, independent of the code under test.
std::string Bytes(std::string_view hex) {
  // Two digits make one byte, so "0E32" gives 0E and 32; an odd last digit is dropped.
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Decryption drops the zero bytes at the end of its result, so an expected plain text must lose
// its own before the two are compared.
std::string StripTrailingZeros(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Each field is 16 hex digits, one 8-byte block. The cipher is compared as text, so its letters
// must be upper case, as DesEncryptHex writes them.
struct KnownAnswer {
  const char* key;
  const char* plain;  // hex
  const char* cipher;
};

// Single blocks from the DES literature (checked against an independent DES as well).
constexpr KnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

TEST(DesCipher, KnownAnswerBlocksBothWays) {
  for (const KnownAnswer& v : kKnownAnswers) {
    SCOPED_TRACE(v.key);
    const std::string key = Bytes(v.key);
    EXPECT_EQ(DesEncryptHex(Bytes(v.plain), key), v.cipher);
    EXPECT_EQ(DesDecryptHex(v.cipher, key), StripTrailingZeros(Bytes(v.plain)));
  }
}

TEST(DesCipher, EcbTextFromTheModesStandard) {
  // The text is 24 bytes, three whole blocks, so the cipher is 48 digits with no padding block.
  // The final space survives because only zero bytes are stripped.
  const std::string key = Bytes("0123456789ABCDEF");
  const std::string cipher = "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53";
  EXPECT_EQ(DesEncryptHex("Now is the time for all ", key), cipher);
  EXPECT_EQ(DesDecryptHex(cipher, key), "Now is the time for all ");
  EXPECT_EQ(DesDecryptText(Bytes(cipher), key), "Now is the time for all ");
}

TEST(DesCipher, KeyIsFirstEightBytesZeroExtended) {
  // Ciphers from an independent DES with the keys 544F50415A52494D and 4142000000000000.
  const std::string key_text =
      "TOPAZRIM\xC1\xD6"
      "270418";  // the GBK bytes of the settings key
  // The settings key runs past eight bytes; what follows TOPAZRIM changes nothing, so the long and
  // the short key give one cipher.
  EXPECT_EQ(DesEncryptHex("hello", key_text), "938533957900A1D1");
  EXPECT_EQ(DesEncryptHex("hello", "TOPAZRIM"), "938533957900A1D1");
  EXPECT_EQ(DesDecryptHex("938533957900A1D1", "TOPAZRIMxyz"), "hello");
  EXPECT_EQ(DesEncryptHex("hello", "AB"), "0E3D1563BAA80589");
  // The explicit length keeps the zero bytes; built from a bare literal, the string would end
  // after AB.
  EXPECT_EQ(DesEncryptHex("hello", std::string("AB\0\0", 4)), "0E3D1563BAA80589");
  EXPECT_EQ(DesDecryptHex("0E3D1563BAA80589", "AB"), "hello");
  EXPECT_EQ(DesDecryptHex("0E3D1563BAA80589", ""), DesDecryptHex("0E3D1563BAA80589", "\0"));
}

// Digits are paired into bytes and bytes grouped into 8-byte blocks: 17 digits are 8 bytes and a
// spare digit, hence one block, while 14 digits are 7 bytes, hence none.
TEST(DesCipher, HexEdgeCases) {
  const std::string key = "TOPAZRIM";
  const struct {
    const char* hex;
    const char* plain;
  } cases[] = {
      {"", ""},
      {"9", ""},
      {"Z", ""},               // a final odd character is never looked at
      {"938533957900A1", ""},  // 14 digits: 7 bytes, no whole block
      {"938533957900A1D1", "hello"},
      {"938533957900a1d1", "hello"},                // lower case digits
      {"938533957900A1D1F", "hello"},               // odd final digit ignored
      {"938533957900A1D1FFEEDDCCBBAA99", "hello"},  // partial block after a whole one ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(DesDecryptHex(c.hex, key), c.plain);
  }
}

TEST(DesCipher, ZeroBytesStrippedOnlyAtTheVeryEnd) {
  const std::string key = "k";
  // "ab" padded to a block, then a block of text: the inner zeros stay.
  const std::string inner = std::string("ab\0\0\0\0\0\0", 8) + "cdefghij";
  EXPECT_EQ(DesDecryptText(DesEncryptText(inner, key), key), inner);
  const std::string zero_inside = std::string("x\0y", 3);
  EXPECT_EQ(DesDecryptHex(DesEncryptHex(zero_inside, key), key), zero_inside);
  // Stripping crosses the block boundary: two blocks of zeros come back empty.
  EXPECT_EQ(DesDecryptHex(DesEncryptHex(std::string(16, '\0'), key), key), "");
  // Zeros that end the plain text cannot be told from padding, so "abc" and two zeros return as
  // "abc".
  EXPECT_EQ(DesDecryptHex(DesEncryptHex(std::string("abc\0\0", 5), key), key), "abc");
}

// The size is rounded up to a multiple of 8, and a full last block gets no extra one: 8 stays 8, 9
// becomes 16, 97 becomes 104. Hex doubles that.
TEST(DesCipher, EncipherPadsToWholeBlocks) {
  const struct {
    std::size_t plain_size;
    std::size_t cipher_size;
  } cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {96, 96}, {97, 104}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain_size);
    const std::string plain(c.plain_size, 'p');
    EXPECT_EQ(DesEncryptText(plain, "key").size(), c.cipher_size);
    EXPECT_EQ(DesEncryptHex(plain, "key").size(), 2 * c.cipher_size);
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(plain, "key"), "key"), plain);
  }
}

// Bytes above 7F are negative where char is signed, so both the text and the key hold some here.
TEST(DesCipher, NonAnsiBytesRoundTrip) {
  const std::string gbk = "\xC1\xD6\xCF\xB5\xCD\xB3";
  EXPECT_EQ(DesDecryptHex(DesEncryptHex(gbk, "\xFF\x80\x01"), "\xFF\x80\x01"), gbk);
}

TEST(DesCipher, NonHexCharacterIsAnError) {
  // A general number parser would accept "0x" and "-1"; here both characters of a pair must be hex
  // digits.
  for (const char* hex :
       {"938533957900A1DG", "G38533957900A1D1", "93 8533957900A1D1", "0x", "-1"}) {
    SCOPED_TRACE(hex);
    EXPECT_THROW(DesDecryptHex(hex, "key"), HexFormatError);
  }
  // Two bad digits fail although they make no whole block. The catch goes through
  // std::runtime_error, so HexFormatError must derive from it.
  try {
    DesDecryptHex("zz", "key");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: not a Hex String");
  }
}

TEST(DesCipher, ParseHexByte) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"00", 0x00}, {"0f", 0x0F}, {"F0", 0xF0}, {"aB", 0xAB}, {"ff", 0xFF}, {"99", 0x99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexByte(c.text), c.value);
  }
  // Wrong lengths come first, then characters just outside the digit ranges: / before 0, : after
  // 9, @ before A, ` before a, g after f.
  for (const char* bad : {"", "1", "123", "g0", "0g", "/0", ":0", "@0", "`0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseHexByte(bad), HexFormatError);
  }
}

}  // namespace
}  // namespace attendance
