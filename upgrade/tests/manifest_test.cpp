// The manifest text: what signing writes reads back, and every malformed or foreign text is
// refused.
#include "upgrade/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_folder.h"
#include "upgrade/upgrade_error.h"

namespace upgrade {
namespace {

const KeyPair& Keys() {
  static const KeyPair keys = GenerateKeyPair();
  return keys;
}

Manifest Sample() {
  Sha256 digest{};
  digest[0] = 0xAB;
  return {1767512345, "2027-01-04T07:19:48Z", {{"Bin\\a b.dll", 1536, digest}, {"x.exe", 0, {}}}};
}

TEST(ManifestTest, SignedTextReadsBackWithItsFields) {
  const std::string text = SignManifest(Sample(), Keys().secret_key);
  EXPECT_TRUE(
      text.starts_with("HRM upgrade manifest 1\nsequence 1767512345\n"
                       "signed 2027-01-04T07:19:48Z\nfile 1536 ab"));
  const Manifest read = VerifyManifest(text, Keys().public_key);
  EXPECT_EQ(read.sequence, 1767512345u);
  EXPECT_EQ(read.signed_at, "2027-01-04T07:19:48Z");
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[0].name, "Bin\\a b.dll");
  EXPECT_EQ(read.files[0].size, 1536);
  EXPECT_EQ(read.files[0].sha256, Sample().files[0].sha256);
}

TEST(ManifestTest, AnyChangedByteBreaksTheSignature) {
  const std::string text = SignManifest(Sample(), Keys().secret_key);
  for (const size_t at : {size_t{5}, text.find("1536"), text.find("x.exe")}) {
    std::string changed = text;
    changed[at] ^= 1;
    bool bad_signature = false;
    EXPECT_THROW(VerifyManifest(changed, Keys().public_key, &bad_signature), ManifestError) << at;
    EXPECT_TRUE(bad_signature) << at;
  }
}

TEST(ManifestTest, MalformedBodiesAreRefused) {
  const std::string head = "HRM upgrade manifest 1\nsequence 3\nsigned 2027-01-04T07:19:48Z\n";
  const std::string sha(64, 'a');
  const std::string cases[] = {
      "",
      "HRM upgrade manifest 2\nsequence 3\nsigned 2027-01-04T07:19:48Z\n",
      "HRM upgrade manifest 1\nsequence -3\nsigned 2027-01-04T07:19:48Z\n",
      "HRM upgrade manifest 1\nsequence 03\nsigned 2027-01-04T07:19:48Z\n",
      "HRM upgrade manifest 1\nsequence 99999999999999999999\nsigned 2027-01-04T07:19:48Z\n",
      "HRM upgrade manifest 1\nsequence 3\nsigned yesterday\n",
      "HRM upgrade manifest 1\nsequence 3\n",
      head + "file 1 " + sha + " a.dll",          // no line end
      head + "file 1 " + sha + "\n",              // no name
      head + "file 1 " + sha.substr(1) + " a\n",  // short digest
      head + "file 1 " + std::string(64, 'A') + " a\n",
      head + "file 2147483648 " + sha + " a\n",
      head + "file x " + sha + " a\n",
      head + "file 1 " + sha + " a\r\n",
      head + "file 1 " + sha + " a|b\n",
      head + "file 1 " + sha + " a\nfile 2 " + sha + " a\n",
      head + "note 1\n",
  };
  for (const std::string& body : cases) {
    EXPECT_THROW(ParseManifestBody(body), ManifestError) << body;
  }
  EXPECT_NO_THROW(ParseManifestBody(head + "file 1 " + sha + " a\n"));
}

TEST(ManifestTest, KeyFilesRoundTripAndRefuseTheOtherKind) {
  test_support::ScratchFolder folder;
  WriteKeyFiles(Keys(), folder.Path("site.pub"), folder.Path("site.key"));
  EXPECT_EQ(ReadPublicKeyFile(folder.Path("site.pub")), Keys().public_key);
  EXPECT_EQ(ReadSecretKeyFile(folder.Path("site.key")), Keys().secret_key);
  EXPECT_THROW(ReadPublicKeyFile(folder.Path("site.key")), UpgradeError);
  EXPECT_THROW(ReadSecretKeyFile(folder.Path("site.pub")), UpgradeError);
  EXPECT_THROW(ReadPublicKeyFile(folder.Path("missing")), UpgradeError);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(folder.Path("site.key")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  EXPECT_EQ(FromHex<32>(Hex(Keys().public_key)), Keys().public_key);
  EXPECT_FALSE(FromHex<32>(std::string(63, '0')).has_value());
  EXPECT_FALSE(FromHex<32>(std::string(62, '0') + "0g").has_value());
}

}  // namespace
}  // namespace upgrade
