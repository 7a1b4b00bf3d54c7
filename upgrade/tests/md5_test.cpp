// The in-memory MD5 context: RFC 1321's test suite, padding edges and incremental feeding.
#include "upgrade/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace upgrade {
namespace {

std::string Md5Hex(const std::string& message) {
  Md5 md5;
  md5.Update(message.data(), message.size());
  return ToHex(md5.Final());
}

struct Vector {
  std::string message;
  std::string digest;
};

TEST(Md5, Rfc1321TestSuite) {
  const Vector cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.message), c.digest) << '"' << c.message << '"';
}

// Lengths around the point where the 8-byte length no longer fits the last block.
TEST(Md5, PaddingEdges) {
  const std::pair<size_t, std::string> cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto& [length, digest] : cases)
    EXPECT_EQ(Md5Hex(std::string(length, 'a')), digest) << length << " bytes";
}

// Every way of cutting a message into three pieces around the first block boundaries gives the
// digest of the whole: the pending tail is joined correctly to the next piece.
TEST(Md5, IncrementalUpdatesMatchOneShot) {
  std::string message(200, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 37 + 11);
  const std::string whole = Md5Hex(message);
  for (size_t first = 0; first <= 130; ++first) {
    for (size_t second = first; second <= 140; second += 3) {
      Md5 md5;
      md5.Update(message.data(), first);
      md5.Update(message.data() + first, second - first);
      md5.Update(message.data() + second, message.size() - second);
      ASSERT_EQ(ToHex(md5.Final()), whole) << "cut at " << first << " and " << second;
    }
  }
}

TEST(Md5, ByteByByteMatchesOneShot) {
  const std::string message(150, 'x');
  Md5 md5;
  for (const char byte : message) md5.Update(&byte, 1);
  EXPECT_EQ(ToHex(md5.Final()), Md5Hex(message));
}

TEST(Md5, FinalStartsAFreshMessage) {
  Md5 md5;
  md5.Update("xyz", 3);
  md5.Final();
  md5.Update("abc", 3);
  EXPECT_EQ(ToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ToHex(md5.Final()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, HexIsLowercaseInByteOrder) {
  Md5::Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(ToHex(digest), "00112233445566778899aabbccddeeff");
}

}  // namespace
}  // namespace upgrade
