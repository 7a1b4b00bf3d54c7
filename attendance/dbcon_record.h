// dbcon.dll, the connection settings record: its 614-byte layout, deciphering and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace attendance {

// The key text the settings files in use were enciphered with (UTF-8 here; the cipher takes its
// ANSI bytes, platform::Utf8ToAnsi).
inline constexpr std::string_view DbConKeyText = "TOPAZRIM林270418";

// A deciphered password equal to this means the server takes no password.
inline constexpr std::string_view DbNoPasswordSentinel = "qpwmzk";

inline constexpr std::size_t kDbConRecordSize = 614;
inline constexpr std::size_t kDbConHexFieldRoom = 200;
inline constexpr std::size_t kDbConIdleMinutesRoom = 10;
// The longest plain text whose zero-padded cipher fits a hex field as hex.
inline constexpr std::size_t kDbConMaxPlainText = 96;

// The record is unusable: too short, a length beyond its field, a field that is not hex, a port or
// idle-minutes text that is not a decimal integer in range, or a text too long to be written.
class DbConFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The four field texts as stored: three hex texts of enciphered bytes and the plain idle minutes.
struct DbConRecord {
  std::string address_hex;
  std::string port_hex;
  std::string password_hex;
  std::string idle_minutes;

  bool operator==(const DbConRecord&) const = default;
};

// The deciphered texts, ANSI bytes, unchecked: what the data module keeps as its connection texts.
struct DbConTexts {
  std::string address;
  std::string port;
  std::string password;
  std::string idle_minutes;

  bool operator==(const DbConTexts&) const = default;
};

// The settings ready for connecting. An empty password means none.
struct DbConSettings {
  std::string address;  // ANSI bytes
  std::uint16_t port = 0;
  std::string password;  // ANSI bytes
  std::int32_t idle_minutes = 0;

  bool operator==(const DbConSettings&) const = default;
};

// Splits the first 614 bytes of a file into its fields; bytes after a field's used characters and
// after the record are ignored. Throws DbConFormatError for a short file or a length beyond room.
DbConRecord ParseDbConRecord(std::string_view file_bytes);

// The 614 bytes of a record, unused room zeroed. Throws DbConFormatError when a field's text does
// not fit its room.
std::string FormatDbConRecord(const DbConRecord& record);

// Throws DbConFormatError naming the field when a hex text holds a non-hex character.
DbConTexts DecipherDbConRecord(const DbConRecord& record, std::string_view key_text);

// Throws DbConFormatError when a text is longer than kDbConMaxPlainText, holds a zero byte (it
// would not come back), or the idle minutes do not fit their room.
DbConRecord EncipherDbConTexts(const DbConTexts& texts, std::string_view key_text);

// Checks port (decimal, 1 to 65535) and idle minutes (decimal, fits a 32-bit integer) and turns
// the no-password sentinel into an empty password. Throws DbConFormatError, saying so when the
// port deciphered to bytes no one types: the file was enciphered with another key text.
DbConSettings ToDbConSettings(const DbConTexts& texts);

// The texts that store `settings`; an empty password stays an empty field. Throws
// DbConFormatError for port 0 or negative idle minutes, which reading would refuse.
DbConTexts ToDbConTexts(const DbConSettings& settings);

// File bytes to usable settings, and back.
DbConSettings ReadDbConSettings(std::string_view file_bytes, std::string_view key_text);
std::string WriteDbConRecord(const DbConSettings& settings, std::string_view key_text);

}  // namespace attendance
