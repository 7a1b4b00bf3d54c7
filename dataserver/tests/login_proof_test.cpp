// HMAC-SHA-256 against RFC 4231 vectors, the login proof and its comparison.
#include "dataserver/wire/login_proof.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"

namespace dataserver {
namespace {

// Two lowercase digits per byte, high half first, so the byte 0xb0 becomes "b0"; the expected
// digests are compared as text in this form.
std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A view, not a copy: the string behind it must outlive the span.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(HmacSha256, MatchesPublishedVectors) {
  const std::string key1(20, '\x0b');
  // 131 bytes is longer than the 64-byte block of SHA-256, so HMAC hashes this key first; the
  // shorter keys are padded instead.
  const std::string key6(131, '\xaa');
  const struct {
    std::string key, data, digest;
  } cases[] = {
      {key1, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {key6, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(platform::HmacSha256(Bytes(c.key), Bytes(c.data))), c.digest);
  }
}

TEST(RandomBytes, FillsAndDiffers) {
  // Both arrays start equal, so a RandomBytes that wrote nothing would fail the comparison below.
  std::array<uint8_t, 32> a{}, b{};
  platform::RandomBytes(a);
  platform::RandomBytes(b);
  EXPECT_NE(a, b);
}

TEST(LoginProof, DependsOnPasswordAndNonce) {
  std::array<uint8_t, kNonceBytes> nonce{}, other_nonce{};
  // The two nonces differ in one byte only, which must be enough to change the proof.
  other_nonce[0] = 1;
  const auto proof = LoginProof("secret", nonce);
  EXPECT_TRUE(ProofsEqual(proof, LoginProof("secret", nonce)));
  // One letter's case is the only difference, so the password must not be folded before hashing.
  EXPECT_FALSE(ProofsEqual(proof, LoginProof("Secret", nonce)));
  EXPECT_FALSE(ProofsEqual(proof, LoginProof("secret", other_nonce)));
  EXPECT_FALSE(ProofsEqual(proof, LoginProof("", nonce)));
}

}  // namespace
}  // namespace dataserver
