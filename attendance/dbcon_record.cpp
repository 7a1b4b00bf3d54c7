// Reading and writing the length-prefixed fields of dbcon.dll and turning them into settings.
#include "attendance/dbcon_record.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "attendance/des_cipher.h"

namespace attendance {
namespace {

// Field order and rooms of the record; each field is a length byte followed by its room.
struct FieldLayout {
  // Used only in error texts, to tell the user which field is at fault.
  const char* name;
  // Bytes reserved for the text, without the length byte before it.
  std::size_t room;
};
constexpr FieldLayout kAddressField{"server address", kDbConHexFieldRoom};
constexpr FieldLayout kPortField{"server port", kDbConHexFieldRoom};
constexpr FieldLayout kPasswordField{"password", kDbConHexFieldRoom};
constexpr FieldLayout kIdleMinutesField{"idle minutes", kDbConIdleMinutesRoom};

// Three enciphered fields and the plain idle minutes, each with its length byte, must fill the
// record exactly.
static_assert(3 * (1 + kDbConHexFieldRoom) + 1 + kDbConIdleMinutesRoom == kDbConRecordSize);
// Each started block of 8 plain bytes becomes 16 hex characters, so 9 bytes make 2 blocks and 32
// characters. This line proves that the longest allowed text fits its room, the next that one byte
// more would not.
static_assert((kDbConMaxPlainText + 7) / 8 * 16 <= kDbConHexFieldRoom);
static_assert((kDbConMaxPlainText + 8) / 8 * 16 > kDbConHexFieldRoom);

// Reads one field and moves offset to the next. It does not check the end of file_bytes;
// ParseDbConRecord has made sure that the whole record is there.
std::string ReadField(std::string_view file_bytes, std::size_t& offset, const FieldLayout& field) {
  // The cast keeps a length byte of 200 from becoming -56 where char is signed.
  const auto length = static_cast<std::uint8_t>(file_bytes[offset]);
  if (length > field.room) {
    throw DbConFormatError(std::string(field.name) + " field length " + std::to_string(length) +
                           " exceeds its room of " + std::to_string(field.room));
  }
  std::string text(file_bytes.substr(offset + 1, length));
  // The step is the full room, whatever the text's length. With a room of 10 and a length of 3,
  // the text is the 3 bytes after the length byte and the next field starts 11 bytes on; the 7
  // filling bytes are ignored.
  offset += 1 + field.room;
  return text;
}

// The counterpart of ReadField: length byte, text, then zero bytes up to the room, so that later
// fields keep their fixed positions.
void WriteField(std::string& out, std::string_view text, const FieldLayout& field) {
  if (text.size() > field.room) {
    throw DbConFormatError(std::string(field.name) + " text of " + std::to_string(text.size()) +
                           " characters exceeds its room of " + std::to_string(field.room));
  }
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
  out.append(field.room - text.size(), '\0');
}

std::string DecipherField(std::string_view hex, std::string_view key_text,
                          const FieldLayout& field) {
  try {
    // The cipher's error knows nothing of the record, so it is raised again with the field's name
    // in front.
    return DesDecryptHex(hex, key_text);
  } catch (const HexFormatError& error) {
    throw DbConFormatError(std::string(field.name) + " field: " + error.what());
  }
}

std::string EncipherField(std::string_view plain, std::string_view key_text,
                          const FieldLayout& field) {
  // Checked on the plain text, so the message gives a limit in the user's own bytes and not in hex
  // characters.
  if (plain.size() > kDbConMaxPlainText) {
    throw DbConFormatError(std::string(field.name) + " is longer than " +
                           std::to_string(kDbConMaxPlainText) + " bytes");
  }
  // Deciphering strips trailing zero bytes, and the programs reading the texts stop at the first.
  if (plain.find('\0') != std::string_view::npos)
    throw DbConFormatError(std::string(field.name) + " holds a zero byte");
  return DesEncryptHex(plain, key_text);
}

// Plain decimal digits only: no sign, no blanks, no hex prefix.
std::uint64_t ParseDecimal(std::string_view text, std::uint64_t max, const FieldLayout& field) {
  // all_of is true for an empty text, so emptiness needs its own test.
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  std::uint64_t value = 0;
  if (!digits_only) throw DbConFormatError(std::string(field.name) + " is not a decimal integer");
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports numbers beyond 64 bits, and the comparison with max catches the rest: a
  // port of 70000 parses but exceeds 65535. Leading zeros are accepted, so "08008" gives 8008.
  if (error != std::errc() || end != text.data() + text.size() || value > max)
    throw DbConFormatError(std::string(field.name) + " is out of range");
  return value;
}

}  // namespace

// Only a short file is refused; bytes after the record are ignored. The fields must be read in
// file order, because each read moves the shared offset.
DbConRecord ParseDbConRecord(std::string_view file_bytes) {
  if (file_bytes.size() < kDbConRecordSize) {
    throw DbConFormatError("file of " + std::to_string(file_bytes.size()) +
                           " bytes is shorter than the " + std::to_string(kDbConRecordSize) +
                           "-byte record");
  }
  std::size_t offset = 0;
  DbConRecord record;
  record.address_hex = ReadField(file_bytes, offset, kAddressField);
  record.port_hex = ReadField(file_bytes, offset, kPortField);
  record.password_hex = ReadField(file_bytes, offset, kPasswordField);
  record.idle_minutes = ReadField(file_bytes, offset, kIdleMinutesField);
  return record;
}

// Writes the fields in the order ParseDbConRecord reads them; a change to one order must be made
// in both.
std::string FormatDbConRecord(const DbConRecord& record) {
  std::string out;
  out.reserve(kDbConRecordSize);
  WriteField(out, record.address_hex, kAddressField);
  WriteField(out, record.port_hex, kPortField);
  WriteField(out, record.password_hex, kPasswordField);
  WriteField(out, record.idle_minutes, kIdleMinutesField);
  return out;
}

DbConTexts DecipherDbConRecord(const DbConRecord& record, std::string_view key_text) {
  // The idle minutes are stored as plain text and pass through without the cipher.
  return {DecipherField(record.address_hex, key_text, kAddressField),
          DecipherField(record.port_hex, key_text, kPortField),
          DecipherField(record.password_hex, key_text, kPasswordField), record.idle_minutes};
}

DbConRecord EncipherDbConTexts(const DbConTexts& texts, std::string_view key_text) {
  // This field skips EncipherField and its length check, so its limit is tested here.
  if (texts.idle_minutes.size() > kDbConIdleMinutesRoom) {
    throw DbConFormatError("idle minutes text is longer than " +
                           std::to_string(kDbConIdleMinutesRoom) + " characters");
  }
  return {EncipherField(texts.address, key_text, kAddressField),
          EncipherField(texts.port, key_text, kPortField),
          EncipherField(texts.password, key_text, kPasswordField), texts.idle_minutes};
}

DbConSettings ToDbConSettings(const DbConTexts& texts) {
  // A port text is digits once deciphered; bytes no one types there mean another key enciphered
  // the file, which the port's own complaint would hide.
  const bool typed = std::all_of(texts.port.begin(), texts.port.end(),
                                 [](char c) { return c >= ' ' && c <= '~'; });
  if (!typed) {
    throw DbConFormatError(
        "the file was enciphered with another key text than the one in use (set DbConKeyText)");
  }
  DbConSettings settings;
  settings.address = texts.address;
  settings.port = static_cast<std::uint16_t>(
      ParseDecimal(texts.port, std::numeric_limits<std::uint16_t>::max(), kPortField));
  if (settings.port == 0) throw DbConFormatError("server port is out of range");
  settings.password = texts.password == DbNoPasswordSentinel ? std::string() : texts.password;
  settings.idle_minutes = static_cast<std::int32_t>(ParseDecimal(
      texts.idle_minutes, std::numeric_limits<std::int32_t>::max(), kIdleMinutesField));
  return settings;
}

DbConTexts ToDbConTexts(const DbConSettings& settings) {
  // Refuse what reading would refuse, so nothing writes a file it cannot read back.
  if (settings.port == 0) throw DbConFormatError("server port is out of range");
  if (settings.idle_minutes < 0) throw DbConFormatError("idle minutes is out of range");
  // An empty password is written as an empty text, not as the sentinel; both read back as no
  // password.
  return {settings.address, std::to_string(settings.port), settings.password,
          std::to_string(settings.idle_minutes)};
}

// Structure is checked first, then the hex of each field, then the numbers, so the error raised is
// the first one met in that order.
DbConSettings ReadDbConSettings(std::string_view file_bytes, std::string_view key_text) {
  return ToDbConSettings(DecipherDbConRecord(ParseDbConRecord(file_bytes), key_text));
}

// Runs the reading steps in reverse. Port 8008 becomes the text "8008", whose 4 bytes fill one
// cipher block, and so 16 hex characters after a length byte of 16.
std::string WriteDbConRecord(const DbConSettings& settings, std::string_view key_text) {
  return FormatDbConRecord(EncipherDbConTexts(ToDbConTexts(settings), key_text));
}

}  // namespace attendance
