// The dbcon.dll record: layout, errors, deciphering, the no-password sentinel and writing back.
#include "attendance/dbcon_record.h"

#include <gtest/gtest.h>

#include <string>

#include "attendance/des_cipher.h"
#include "platform/codepage.h"

namespace attendance {
namespace {

// Ciphers made with an independent DES under the key bytes "TOPAZRIM".
constexpr const char* kAddressHex = "45FEECADDAD87A6BC6F682C56D7EFCFA";  // "192.168.1.20"
// One DES block is 8 bytes, or 16 hex digits. Four characters therefore fill one block here, while
// the 12 characters of the address take two blocks and 32 digits.
constexpr const char* kPortHex = "1CA040501C4C988C";                     // "8008"
constexpr const char* kPasswordHex = "8BD0333538167567";                 // "secret"
constexpr const char* kSentinelHex = "F4F2B76EB5CD34D2";                 // "qpwmzk"
// Deciphers properly, so the error comes from the decimal check and not from the hex or key
// checks.
constexpr const char* kBadPortHex = "108EA0CF519D673B";                  // "80x0"
// All digits, but above 65535, so it passes the decimal check and fails the range check.
constexpr const char* kLargePortHex = "7723629DD7D71F5E";                // "70000"

// One field built by hand: length byte, text, then `filler` up to the room.
std::string Field(std::string_view text, std::size_t room, char filler = '\0') {
  // `room` does not count the length byte, so a field takes room + 1 bytes. The text must fit: the
  // subtraction below is unsigned and would wrap for a longer one.
  std::string out(1, static_cast<char>(text.size()));
  out.append(text);
  out.append(room - text.size(), filler);
  return out;
}

std::string RecordBytes(std::string_view address, std::string_view port, std::string_view password,
                        std::string_view idle, char filler = '\0') {
  // The sizes are 201 + 201 + 201 + 11 = 614 bytes, which puts the length bytes at offsets 0, 201,
  // 402 and 603. The tests that damage a length rely on these offsets.
  return Field(address, 200, filler) + Field(port, 200, filler) + Field(password, 200, filler) +
         Field(idle, 10, filler);
}

std::string KeyText() {
  return platform::Utf8ToAnsi(DbConKeyText);
}

TEST(DbConRecord, KeyTextIsSixteenAnsiBytes) {
  EXPECT_EQ(KeyText().size(), 16u);
  // The constants above were enciphered under these eight bytes, so a changed key text would break
  // each test that compares with them.
  EXPECT_EQ(KeyText().substr(0, 8), "TOPAZRIM");
}

TEST(DbConRecord, ParsesFieldsIgnoringUnusedRoomAndTrailingBytes) {
  // 'Z' is no hex digit and no decimal one, so a parser that read past a field's length would show
  // it in the result.
  const std::string bytes = RecordBytes(kAddressHex, kPortHex, kPasswordHex, "15", 'Z') + "extra";
  const DbConRecord record = ParseDbConRecord(bytes);
  EXPECT_EQ(record, (DbConRecord{kAddressHex, kPortHex, kPasswordHex, "15"}));
}

TEST(DbConRecord, FieldsAtFullRoomAndEmpty) {
  // 200 is the largest length allowed and does not fit a signed char, so this also checks that the
  // length byte is read as unsigned. The empty port is accepted because parsing looks at lengths,
  // not at meaning.
  const std::string full_hex(200, 'A');
  const DbConRecord record = ParseDbConRecord(RecordBytes(full_hex, "", full_hex, "0123456789"));
  EXPECT_EQ(record, (DbConRecord{full_hex, "", full_hex, "0123456789"}));
}

TEST(DbConRecord, ReadsSettingsWithTheDefaultKey) {
  const DbConSettings settings =
      ReadDbConSettings(RecordBytes(kAddressHex, kPortHex, kPasswordHex, "15"), KeyText());
  EXPECT_EQ(settings, (DbConSettings{"192.168.1.20", 8008, "secret", 15}));
}

TEST(DbConRecord, SentinelAndEmptyFieldBothMeanNoPassword) {
  for (const char* password_hex : {kSentinelHex, ""}) {
    SCOPED_TRACE(password_hex);
    const std::string bytes = RecordBytes(kAddressHex, kPortHex, password_hex, "0");
    EXPECT_EQ(ReadDbConSettings(bytes, KeyText()).password, "");
  }
  // The texts keep the sentinel; only the settings for connecting drop it.
  const DbConRecord record =
      ParseDbConRecord(RecordBytes(kAddressHex, kPortHex, kSentinelHex, "0"));
  EXPECT_EQ(DecipherDbConRecord(record, KeyText()).password, DbNoPasswordSentinel);
}

TEST(DbConRecord, MalformedFilesAreErrors) {
  const std::string good = RecordBytes(kAddressHex, kPortHex, kPasswordHex, "0");
  std::string address_too_long = good;
  // Each damaged length goes just past its field's room, 201 over 200 or 11 over 10, except the
  // port's 255, the most a byte can hold.
  address_too_long[0] = static_cast<char>(201);
  std::string port_too_long = good;
  port_too_long[201] = static_cast<char>(255);
  std::string password_too_long = good;
  password_too_long[402] = static_cast<char>(201);
  std::string idle_too_long = good;
  idle_too_long[603] = static_cast<char>(11);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "file of 0 bytes is shorter than the 614-byte record"},
      {"one short", good.substr(0, 613), "file of 613 bytes is shorter than the 614-byte record"},
      {"address", address_too_long, "server address field length 201 exceeds its room of 200"},
      {"port", port_too_long, "server port field length 255 exceeds its room of 200"},
      {"password", password_too_long, "password field length 201 exceeds its room of 200"},
      {"idle", idle_too_long, "idle minutes field length 11 exceeds its room of 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseDbConRecord(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const DbConFormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(DbConRecord, UnusableTextsAreErrors) {
  const struct {
    const char* name;
    DbConRecord record;
    const char* message;
  } cases[] = {
      {"address hex", {"4G", kPortHex, "", "0"}, "server address field: Error: not a Hex String"},
      {"port hex", {kAddressHex, "xx", "", "0"}, "server port field: Error: not a Hex String"},
      {"password hex",
       {kAddressHex, kPortHex, "1CA04050 1C4C988C", "0"},
       "password field: Error: not a Hex String"},
      {"port not decimal",
       {kAddressHex, kBadPortHex, "", "0"},
       "server port is not a decimal integer"},
      {"port empty", {kAddressHex, "", "", "0"}, "server port is not a decimal integer"},
      {"port too large", {kAddressHex, kLargePortHex, "", "0"}, "server port is out of range"},
      {"idle empty", {kAddressHex, kPortHex, "", ""}, "idle minutes is not a decimal integer"},
      {"idle signed", {kAddressHex, kPortHex, "", "-5"}, "idle minutes is not a decimal integer"},
      {"idle blank", {kAddressHex, kPortHex, "", " 5"}, "idle minutes is not a decimal integer"},
      {"idle hex", {kAddressHex, kPortHex, "", "$1F"}, "idle minutes is not a decimal integer"},
      {"idle too large", {kAddressHex, kPortHex, "", "2147483648"}, "idle minutes is out of range"},
      {"another key text", EncipherDbConTexts({"127.0.0.1", "8008", "", "0"}, "SITEKEY1"),
       "the file was enciphered with another key text than the one in use (set DbConKeyText)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Formatting checks the lengths only. That lets a text such as "4G" into the file, and the
      // error must come from the reader.
      ReadDbConSettings(FormatDbConRecord(c.record), KeyText());
      ADD_FAILURE() << "no error";
    } catch (const DbConFormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(DbConRecord, PortZeroIsOutOfRange) {
  const DbConTexts texts{"host", "0", "", "0"};
  EXPECT_THROW(ToDbConSettings(texts), DbConFormatError);
  // The upper limits are inclusive: 65535 for the port and 2147483647, the largest int32_t, for
  // the idle minutes. One more minute, 2147483648, is refused in the test above.
  EXPECT_EQ(ToDbConSettings({"host", "65535", "", "2147483647"}),
            (DbConSettings{"host", 65535, "", 2147483647}));
  // Leading zeros are allowed and do not mean octal: "00080" is port 80.
  EXPECT_EQ(ToDbConSettings({"host", "00080", "", "007"}).port, 80);
}

TEST(DbConRecord, FormatMatchesTheLayoutByteForByte) {
  const DbConRecord record{kAddressHex, kPortHex, "", "15"};
  const std::string bytes = FormatDbConRecord(record);
  // RecordBytes fills unused room with zero bytes, so equality also requires the writer to clear
  // it.
  EXPECT_EQ(bytes, RecordBytes(kAddressHex, kPortHex, "", "15"));
  EXPECT_EQ(bytes.size(), kDbConRecordSize);
  EXPECT_EQ(ParseDbConRecord(bytes), record);
}

TEST(DbConRecord, WriteThenReadRoundTrip) {
  const std::string key = KeyText();
  const std::string gbk_host = "\xB7\xFE\xCE\xF1\xC6\xF7.example";  // 服务器.example
  // The 96-byte password is the longest that fits: 12 DES blocks give 192 hex digits, within the
  // room of 200. The other rows cover the lowest port, an empty address and bytes outside ASCII.
  const DbConSettings cases[] = {
      {"192.168.1.20", 8008, "secret", 15},
      {"127.0.0.1", 1, "", 0},
      {gbk_host, 65535, std::string(96, 'p'), 2147483647},
      {"", 808, "\xC3\xDC\xC2\xEB", 10},  // 密码
  };
  for (const DbConSettings& settings : cases) {
    SCOPED_TRACE(settings.address);
    const std::string bytes = WriteDbConRecord(settings, key);
    EXPECT_EQ(bytes.size(), kDbConRecordSize);
    EXPECT_EQ(ReadDbConSettings(bytes, key), settings);
    // Searching for an empty string succeeds at position 0, so the check would fail for the row
    // without a password.
    if (!settings.password.empty()) {
      EXPECT_EQ(bytes.find(settings.password), std::string::npos) << "password in clear";
    }
  }
}

TEST(DbConRecord, WrittenFileMatchesIndependentCipher) {
  // A round trip cannot notice a mistake made the same way in both directions. Comparing with
  // ciphers from another DES can.
  const std::string bytes = WriteDbConRecord({"192.168.1.20", 8008, "secret", 15}, KeyText());
  EXPECT_EQ(bytes, RecordBytes(kAddressHex, kPortHex, kPasswordHex, "15"));
}

TEST(DbConRecord, EmptyPasswordIsWrittenAsEmptyField) {
  const std::string bytes = WriteDbConRecord({"host", 8008, "", 0}, KeyText());
  // No password is written as an empty field and not as the enciphered sentinel, though the reader
  // takes both the same way.
  EXPECT_EQ(ParseDbConRecord(bytes).password_hex, "");
}

TEST(DbConRecord, TextsThatDoNotFitAreRefused) {
  const std::string key = KeyText();
  // 97 bytes need 13 DES blocks, hence 208 hex digits, more than the room of 200. The password
  // with a zero byte is given its length of 5, since a plain literal would end at "pa".
  const struct {
    const char* name;
    DbConSettings settings;
    const char* message;
  } cases[] = {
      {"address 97", {std::string(97, 'a'), 8008, "", 0}, "server address is longer than 96 bytes"},
      {"password 97", {"host", 8008, std::string(97, 'p'), 0}, "password is longer than 96 bytes"},
      {"zero byte", {"host", 8008, std::string("pa\0ss", 5), 0}, "password holds a zero byte"},
      {"port 0", {"host", 0, "", 0}, "server port is out of range"},
      {"idle negative", {"host", 8008, "", -1}, "idle minutes is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WriteDbConRecord(c.settings, key);
      ADD_FAILURE() << "no error";
    } catch (const DbConFormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The idle minutes have room for 10 characters and this text has 11. The next two lines show
  // that formatting checks the rooms for itself, whatever made the record.
  EXPECT_THROW(EncipherDbConTexts({"host", "8008", "", "12345678901"}, key), DbConFormatError);
  EXPECT_THROW(FormatDbConRecord({std::string(201, 'A'), "", "", "0"}), DbConFormatError);
  EXPECT_THROW(FormatDbConRecord({"", "", "", "12345678901"}), DbConFormatError);
}

}  // namespace
}  // namespace attendance
