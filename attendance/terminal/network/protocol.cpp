// Encoding and decoding of the terminals' packets and records, every length checked.
#include "attendance/terminal/network/protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string_view>

#include "platform/codepage.h"
#include "platform/unicode.h"

namespace attendance::network {
namespace {

// Turns packets, table buffers, punch times and the communication key into bytes and back, without
// keeping any state. Numbers go through the little-endian Get and Put helpers, which check no
// bounds, so the callers establish the size first. Table buffers start with their byte count, and
// the decoders derive the entry layout from that count and the number of entries the caller
// expects. The encoders for replies and tables produce the layouts the decoders read. Input that
// does not fit its layout ends in a ProtocolError.
constexpr std::array<std::uint8_t, 4> kTcpMagic = {0x50, 0x50, 0x82, 0x7D};
constexpr std::size_t kEnrolmentTextSize = 24;
// The 32-bit number fills the last four bytes of a 28-byte user entry.
constexpr std::size_t kUserEnrolmentAt28 = 24;
// The 24 text bytes from here end exactly at byte 72, the end of the entry.
constexpr std::size_t kUserEnrolmentAt72 = 48;
// The modulus of both the checksum and the reply numbers, which therefore run from 0 to 65534.
constexpr std::uint32_t kFolding = 65535;

std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is widened before its shift: a byte of 0x80 or more moved up by 24 would not fit a
// signed int.
std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Require(std::span<const std::uint8_t> data, std::size_t size, const char* what) {
  if (data.size() < size)
    throw ProtocolError(std::string(what) + ": " + std::to_string(data.size()) +
                        " bytes, at least " + std::to_string(size) + " expected");
}

// The 16-bit little-endian words summed without folding: folding once at the end gives the same
// remainder as folding after every word.
std::uint64_t WordSum(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += Get16(bytes, i);
  // An odd last byte counts as the low half of a word whose high half is zero.
  if (i < bytes.size()) sum += bytes[i];
  return sum;
}

// The remainder taken from 65534: a sum of 65536 leaves 1 and gives 65533. The result is never
// 65535.
std::uint16_t Folded(std::uint64_t sum) {
  return static_cast<std::uint16_t>(kFolding - 1 - sum % kFolding);
}

// Whether the header's checksum is right for data summing to `data_sum`, with the reply number
// taken as `reply` (the header's length is even, so the data's words follow on).
bool SumMatches(std::span<const std::uint8_t, kHeaderSize> header, std::uint64_t data_sum,
                std::uint16_t reply) {
  // The word at offset 2 is the checksum itself and is left out, which equals summing it as the
  // zero WritePacket puts there.
  const std::uint64_t sum = data_sum + Get16(header, 0) + Get16(header, 4) + reply;
  return Folded(sum) == Get16(header, 2);
}

// Header and data written at `at` of `out`, which has room for them.
void WritePacket(const Packet& packet, ChecksumReading reading, std::vector<std::uint8_t>& out,
                 std::size_t at) {
  Put16(out, at, packet.command);
  // Must be zero while the checksum is taken, since the sum runs over this field too.
  Put16(out, at + 2, 0);
  Put16(out, at + 4, packet.session);
  // Under the kTerminal reading the sum covers the previous reply number, which stands here only
  // until the checksum is done.
  Put16(out, at + 6,
        reading == ChecksumReading::kTerminal ? PreviousReply(packet.reply) : packet.reply);
  std::copy(packet.data.begin(), packet.data.end(), out.begin() + at + kHeaderSize);
  // Sums from `at` to the end of `out`, so the packet must be the last thing in the buffer; a TCP
  // prefix before `at` stays out of it.
  Put16(out, at + 2, Checksum(std::span(out).subspan(at)));
  // The number that is really sent, put in after the sum so that the kTerminal reading does not
  // leave the previous one behind.
  Put16(out, at + 6, packet.reply);
}

// Read as signed, so 0xFFFFFFFF becomes -1, which CheckCount refuses for records and users.
std::int32_t CountOf(std::span<const std::uint8_t> data, std::size_t index) {
  return static_cast<std::int32_t>(Get32(data, index * 4));
}

// A capacity of 0 or below sets no limit of its own; the fixed ceiling then applies alone.
void CheckCount(std::int32_t count, std::int32_t capacity, std::int32_t ceiling, const char* what) {
  if (count < 0 || count > ceiling || (capacity > 0 && count > capacity))
    throw ProtocolError("the terminal claims " + std::to_string(count) + " " + what +
                        ", more than it can hold");
}

// The size of one of `count` entries in a table buffer (its size, then the entries), which must
// be one of `sizes`; 0 for an empty table.
std::size_t EntrySize(std::span<const std::uint8_t> buffer, std::int32_t count,
                      std::initializer_list<std::size_t> sizes, const char* what) {
  Require(buffer, 4, "table data too short");
  const std::size_t total = Get32(buffer, 0);
  // The stated size does not include its own four bytes.
  if (total != buffer.size() - 4)
    throw ProtocolError(std::string("table of ") + what + " says " + std::to_string(total) +
                        " bytes, " + std::to_string(buffer.size() - 4) + " came");
  // A table without entries is accepted only if it is empty, so data the terminal did not announce
  // is not silently dropped.
  if (count <= 0) {
    if (total != 0) throw ProtocolError(std::string(what) + " where the terminal reported none");
    return 0;
  }
  // The count decides the layout: 80 bytes are two records of 40 bytes or ten of 8. With a count
  // of 4, 120 bytes would give 30, which is no known layout and is refused, as is an empty table
  // where entries were expected.
  const std::size_t size = total / static_cast<std::size_t>(count);
  if (total % static_cast<std::size_t>(count) != 0 ||
      std::find(sizes.begin(), sizes.end(), size) == sizes.end())
    throw ProtocolError(std::to_string(total) + " bytes are not " + std::to_string(count) + " " +
                        what + " of a known layout");
  return size;
}

}  // namespace

std::uint32_t DecimalEnrolment(const std::string& text, std::uint32_t max,
                               std::string_view layout) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
    throw ProtocolError("enrolment number '" + text + "' does not fit the " + std::string(layout));
  }
  return value;
}

std::string TextAt(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return platform::AnsiToUtf8Escaped(std::string(field.begin(), end));
}

std::string TerminalBytes(std::string_view text) {
  std::string bytes;
  std::size_t run = 0;  // where the characters not yet converted begin
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = platform::Utf8CharLength(text.substr(i))) {
      i += length;
      continue;
    }
    bytes += platform::Utf8ToAnsi(text.substr(run, i - run));
    bytes += text[i];
    run = ++i;
  }
  return bytes + platform::Utf8ToAnsi(text.substr(run));
}

namespace {

// The text field of `size` bytes at `at` of `out`; ProtocolError when `text` does not fit it.
void PutText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t size,
             const std::string& text, const char* what) {
  const std::string bytes = TerminalBytes(text);
  if (bytes.size() > size || bytes.find('\0') != std::string::npos)
    throw ProtocolError("enrolment number '" + text + "' does not fit " + what);
  std::copy(bytes.begin(), bytes.end(), out.begin() + at);
}

}  // namespace

std::uint16_t Checksum(std::span<const std::uint8_t> bytes) {
  return Folded(WordSum(bytes));
}

// Adding 65534 steps back by one without going negative: 5 gives 4, and 0 wraps round to 65534.
std::uint16_t PreviousReply(std::uint16_t reply) {
  return static_cast<std::uint16_t>((reply + kFolding - 1) % kFolding);
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet, ChecksumReading reading) {
  std::vector<std::uint8_t> out(kHeaderSize + packet.data.size());
  WritePacket(packet, reading, out, 0);
  return out;
}

std::vector<std::uint8_t> EncodeTcpPacket(const Packet& packet, ChecksumReading reading) {
  std::vector<std::uint8_t> out(kTcpPrefixSize + kHeaderSize + packet.data.size());
  std::copy(kTcpMagic.begin(), kTcpMagic.end(), out.begin());
  // The length covers header and data but not the prefix, as DecodeTcpPrefix expects it.
  Put32(out, kTcpMagic.size(), static_cast<std::uint32_t>(kHeaderSize + packet.data.size()));
  WritePacket(packet, reading, out, kTcpPrefixSize);
  return out;
}

Packet DecodePacket(std::span<const std::uint8_t> bytes) {
  Require(bytes, kHeaderSize, "packet too short");
  return DecodePacket(bytes.first<kHeaderSize>(),
                      std::vector<std::uint8_t>(bytes.begin() + kHeaderSize, bytes.end()));
}

Packet DecodePacket(std::span<const std::uint8_t, kHeaderSize> header,
                    std::vector<std::uint8_t> data) {
  Packet packet;
  packet.command = Get16(header, 0);
  packet.session = Get16(header, 4);
  packet.reply = Get16(header, 6);
  const std::uint64_t data_sum = WordSum(data);
  // Either reading of the checksum is accepted, the previous reply number or the packet's own; the
  // data is summed once for both. Whether session and reply number are the expected ones is not
  // looked at here.
  if (!SumMatches(header, data_sum, PreviousReply(packet.reply)) &&
      !SumMatches(header, data_sum, packet.reply))
    throw ProtocolError("bad checksum in packet of command " + std::to_string(packet.command));
  packet.data = std::move(data);
  return packet;
}

// `max_length` includes the header. The length is checked before it is returned, so the caller can
// size its buffer from it.
std::size_t DecodeTcpPrefix(std::span<const std::uint8_t, kTcpPrefixSize> prefix,
                            std::size_t max_length) {
  if (!std::equal(kTcpMagic.begin(), kTcpMagic.end(), prefix.begin()))
    throw ProtocolError("no packet prefix where one was expected");
  const std::size_t length = Get32(prefix, 4);
  if (length < kHeaderSize) throw ProtocolError("packet length below a header");
  if (length > max_length)
    throw ProtocolError("packet of " + std::to_string(length) + " bytes, more than the " +
                        std::to_string(max_length) + " expected");
  return length;
}

std::uint32_t EncodeTime(const PunchTime& t) {
  const bool fits = t.year >= 2000 && t.year <= 2099 && t.month >= 1 && t.month <= 12 &&
                    t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
                    t.minute < 60 && t.second >= 0 && t.second < 60;
  if (!fits) throw ProtocolError("a punch time the packed form cannot hold");
  // Every month counts as 31 days, so the value is not a count of real seconds. 2024-03-15
  // 08:30:05 gives (24 * 12 + 2) * 31 + 14 = 9004 days, and 9004 * 86400 + 30605 = 777976205. The
  // end of 2099 still fits 32 bits.
  const std::uint32_t days =
      (static_cast<std::uint32_t>(t.year - 2000) * 12 + static_cast<std::uint32_t>(t.month - 1)) *
          31 +
      static_cast<std::uint32_t>(t.day - 1);
  return days * 86400 + static_cast<std::uint32_t>((t.hour * 60 + t.minute) * 60 + t.second);
}

// Undoes EncodeTime by splitting off the smallest unit first; day and month are stored from 0,
// hence the added 1. Any 32-bit value gives fields in range, but the year can reach 2133, which
// EncodeTime would refuse.
PunchTime DecodeTime(std::uint32_t packed) {
  PunchTime t;
  t.second = static_cast<std::int32_t>(packed % 60);
  packed /= 60;
  t.minute = static_cast<std::int32_t>(packed % 60);
  packed /= 60;
  t.hour = static_cast<std::int32_t>(packed % 24);
  packed /= 24;
  t.day = static_cast<std::int32_t>(packed % 31 + 1);
  packed /= 31;
  t.month = static_cast<std::int32_t>(packed % 12 + 1);
  packed /= 12;
  t.year = static_cast<std::int32_t>(packed + 2000);
  return t;
}

// Key 1 with session 0x1234 and ticks 0x32: the reversed key 0x80000000 plus the session is
// 0x80001234, its bytes 34 12 00 80 become 6E 59 53 CF under the mask, and the answer is 61 FD 32
// 6B.
std::vector<std::uint8_t> ScrambleCommKey(std::uint32_t key, std::uint16_t session,
                                          std::uint8_t ticks) {
  std::uint32_t reversed = 0;
  for (int bit = 0; bit < 32; ++bit) reversed = reversed << 1 | (key >> bit & 1);
  // The sum wraps at 32 bits, as unsigned arithmetic does.
  const std::uint32_t salted = reversed + session;
  constexpr std::array<std::uint8_t, 4> kMask = {0x5A, 0x4B, 0x53, 0x4F};
  std::array<std::uint8_t, 4> b;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(salted >> (8 * i)) ^ kMask[i];
  // The two 16-bit halves change places, then the ticks mask all but the third byte, which
  // carries the ticks themselves.
  return {static_cast<std::uint8_t>(b[2] ^ ticks), static_cast<std::uint8_t>(b[3] ^ ticks), ticks,
          static_cast<std::uint8_t>(b[1] ^ ticks)};
}

// The counters' places, in 32-bit words; the face counters of the longer reply follow them.
namespace free_sizes {
// Word 16 ends at byte 68, so kFreeSizesMinSize must reach at least that far for the reads and
// writes to stay inside the buffer.
constexpr std::size_t kUsers = 4, kFingerprints = 6, kRecords = 8, kUserCapacity = 14,
                      kFingerprintCapacity = 15, kRecordCapacity = 16;
}

std::vector<std::uint8_t> EncodeFreeSizes(const FreeSizes& sizes, std::size_t size) {
  // A larger `size` gives the longer reply with its additional counters at zero; a smaller one is
  // raised to the minimum.
  std::vector<std::uint8_t> out(std::max(size, kFreeSizesMinSize));
  const auto put = [&](std::size_t index, std::int32_t value) {
    Put32(out, index * 4, static_cast<std::uint32_t>(value));
  };
  put(free_sizes::kUsers, sizes.users);
  put(free_sizes::kFingerprints, sizes.fingerprints);
  put(free_sizes::kRecords, sizes.records);
  put(free_sizes::kUserCapacity, sizes.user_capacity);
  put(free_sizes::kFingerprintCapacity, sizes.fingerprint_capacity);
  put(free_sizes::kRecordCapacity, sizes.record_capacity);
  return out;
}

FreeSizes DecodeFreeSizes(std::span<const std::uint8_t> data) {
  // CountOf does not check its index, so this has to come first.
  Require(data, kFreeSizesMinSize, "free-sizes reply too short");
  FreeSizes sizes;
  sizes.users = CountOf(data, free_sizes::kUsers);
  sizes.fingerprints = CountOf(data, free_sizes::kFingerprints);
  sizes.records = CountOf(data, free_sizes::kRecords);
  sizes.user_capacity = CountOf(data, free_sizes::kUserCapacity);
  sizes.fingerprint_capacity = CountOf(data, free_sizes::kFingerprintCapacity);
  sizes.record_capacity = CountOf(data, free_sizes::kRecordCapacity);
  // Refused here, before a table size is worked out from the count: MaxAttendanceBufferSize and
  // MaxUserTableSize multiply it as given.
  CheckCount(sizes.records, sizes.record_capacity, kMaxRecords, "records");
  CheckCount(sizes.users, sizes.user_capacity, kMaxUsers, "users");
  return sizes;
}

std::vector<std::uint8_t> EncodePrepareBufferRequest(std::uint16_t table_command) {
  constexpr std::uint8_t kUserFunction = 5;
  // The bytes not set below stay zero. The table's command sits at the odd offset 1, where
  // TableOfPrepareBufferRequest reads it.
  std::vector<std::uint8_t> out(11);
  out[0] = 1;
  Put16(out, 1, table_command);
  if (table_command == command::kUserTableRead) out[3] = kUserFunction;
  return out;
}

std::uint16_t TableOfPrepareBufferRequest(std::span<const std::uint8_t> data) {
  Require(data, 3, "buffer request too short");
  return Get16(data, 1);
}

std::vector<std::uint8_t> EncodePreparedSize(std::uint32_t size) {
  // The size follows one leading byte, which stays zero and which PreparedSizeOf skips.
  std::vector<std::uint8_t> out(5);
  Put32(out, 1, size);
  return out;
}

std::uint32_t PreparedSizeOf(std::span<const std::uint8_t> data) {
  Require(data, 5, "prepared-buffer reply too short");
  return Get32(data, 1);
}

std::vector<std::uint8_t> EncodeChunkRequest(ChunkRequest chunk) {
  std::vector<std::uint8_t> out(8);
  Put32(out, 0, chunk.start);
  Put32(out, 4, chunk.size);
  return out;
}

ChunkRequest DecodeChunkRequest(std::span<const std::uint8_t> data) {
  Require(data, 8, "chunk request too short");
  return {Get32(data, 0), Get32(data, 4)};
}

// Consecutive pieces that cover the buffer without gaps: 2 * kMaxChunk + 10 bytes give two full
// chunks and one of 10. A size of 0 gives none.
std::vector<ChunkRequest> ChunksOf(std::uint32_t size) {
  std::vector<ChunkRequest> chunks;
  // Counted in 64 bits: a start near the top of 32 bits must not wrap to the beginning.
  for (std::uint64_t start = 0; start < size; start += kMaxChunk)
    chunks.push_back(
        {static_cast<std::uint32_t>(start),
         static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxChunk, size - start))});
  return chunks;
}

std::vector<std::uint8_t> EncodeAttendanceBuffer(RecordLayout layout,
                                                 const std::vector<NetworkRecord>& records) {
  const std::size_t size = static_cast<std::size_t>(layout);
  std::vector<std::uint8_t> out(4 + size * records.size());
  Put32(out, 0, static_cast<std::uint32_t>(size * records.size()));
  std::size_t at = 4;
  for (const auto& record : records) {
    const std::uint32_t time = EncodeTime(record.time);
    switch (layout) {
      case RecordLayout::k8:
        Put16(out, at,
              static_cast<std::uint16_t>(
                  DecimalEnrolment(record.enrolment_number, 0xFFFF, "record layout")));
        Put32(out, at + 3, time);
        break;
      case RecordLayout::k16:
        Put32(out, at, DecimalEnrolment(record.enrolment_number, 0xFFFFFFFF, "record layout"));
        Put32(out, at + 4, time);
        break;
      case RecordLayout::k40:
        Put16(out, at, static_cast<std::uint16_t>((at - 4) / size + 1));
        PutText(out, at + 2, kEnrolmentTextSize, record.enrolment_number, "the record layout");
        Put32(out, at + 27, time);
        break;
    }
    at += size;
  }
  return out;
}

std::vector<std::uint8_t> EncodeUserTable(UserLayout layout,
                                          const std::vector<NetworkUser>& users) {
  const std::size_t size = static_cast<std::size_t>(layout);
  std::vector<std::uint8_t> out(4 + size * users.size());
  Put32(out, 0, static_cast<std::uint32_t>(size * users.size()));
  std::size_t at = 4;
  for (const auto& user : users) {
    Put16(out, at, user.serial);
    if (layout == UserLayout::k28) {
      Put32(out, at + kUserEnrolmentAt28,
            DecimalEnrolment(user.enrolment, 0xFFFFFFFF, "record layout"));
    } else {
      PutText(out, at + kUserEnrolmentAt72, kEnrolmentTextSize, user.enrolment, "a user");
    }
    at += size;
  }
  return out;
}

std::vector<NetworkUser> DecodeUserTable(std::span<const std::uint8_t> buffer, std::int32_t count) {
  // Guarantees that the buffer is exactly 4 + count * size bytes, so the unchecked reads in the
  // loop stay inside it.
  const std::size_t size = EntrySize(buffer, count, {28, 72}, "users");
  std::vector<NetworkUser> users;
  if (size == 0) return users;
  users.reserve(static_cast<std::size_t>(count));
  // Two entries of 28 bytes are read at 4 and 32; the loop ends at 60, the buffer's size.
  for (std::size_t at = 4; at < buffer.size(); at += size) {
    NetworkUser user;
    user.serial = Get16(buffer, at);
    if (size == 28) {
      user.enrolment = std::to_string(Get32(buffer, at + kUserEnrolmentAt28));
    } else {
      user.enrolment = TextAt(buffer.subspan(at + kUserEnrolmentAt72, kEnrolmentTextSize));
    }
    users.push_back(std::move(user));
  }
  return users;
}

// The upper bound over both layouts, with the leading size field: 3 users give 4 + 3 * 72 = 220. A
// negative count is taken as 0 and leaves 4.
std::size_t MaxUserTableSize(std::int32_t count) {
  return 4 +
         static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(UserLayout::k72);
}

// Lets a caller learn the layout without decoding the records; nullopt means a valid but empty
// table. It throws on the same buffers DecodeAttendanceBuffer refuses.
std::optional<RecordLayout> AttendanceLayout(std::span<const std::uint8_t> buffer,
                                             std::int32_t count) {
  const std::size_t size = EntrySize(buffer, count, {8, 16, 40}, "records");
  if (size == 0) return std::nullopt;
  return static_cast<RecordLayout>(size);
}

// The longest layout counts, so 100 records may take 4 + 100 * 40 = 4004 bytes.
std::size_t MaxAttendanceBufferSize(std::int32_t count) {
  return 4 +
         static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(RecordLayout::k40);
}

std::vector<NetworkRecord> DecodeAttendanceBuffer(std::span<const std::uint8_t> buffer,
                                                  std::int32_t count) {
  const std::size_t size = EntrySize(buffer, count, {8, 16, 40}, "records");
  if (size == 0) return {};
  std::vector<NetworkRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::size_t at = 4; at < buffer.size(); at += size) {
    NetworkRecord record;
    if (size == 8) {
      // In this layout the number is the user's serial, which stands in the enrolment field until
      // it is replaced through the user table.
      record.enrolment_number = std::to_string(Get16(buffer, at));
      record.time = DecodeTime(Get32(buffer, at + 3));
    } else if (size == 16) {
      record.enrolment_number = std::to_string(Get32(buffer, at));
      record.time = DecodeTime(Get32(buffer, at + 4));
    } else {
      // Skips the two-byte entry number; the text takes bytes 2 to 25, and the time starts at 27.
      record.enrolment_number = TextAt(buffer.subspan(at + 2, kEnrolmentTextSize));
      record.time = DecodeTime(Get32(buffer, at + 27));
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace attendance::network
