// The terminals' own network protocol: packets, checksum, the TCP prefix, the free-sizes reply,
// the communication key scramble and the layouts of attendance records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"

namespace attendance::network {

// A packet that cannot be taken: short, oversized, badly checked, out of order, or holding data
// that does not fit what it claims.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t kDefaultPort = 4370;

// Commands and replies, as the terminals number them.
namespace command {
inline constexpr std::uint16_t kUserTableRead = 9;
inline constexpr std::uint16_t kAttendanceLogRead = 13;
inline constexpr std::uint16_t kClearAttendanceLog = 15;
inline constexpr std::uint16_t kGetFreeSizes = 50;
inline constexpr std::uint16_t kConnect = 1000;
inline constexpr std::uint16_t kExit = 1001;
inline constexpr std::uint16_t kEnableDevice = 1002;
inline constexpr std::uint16_t kDisableDevice = 1003;
inline constexpr std::uint16_t kRefreshData = 1013;
inline constexpr std::uint16_t kAuth = 1102;
inline constexpr std::uint16_t kPrepareData = 1500;
inline constexpr std::uint16_t kData = 1501;
inline constexpr std::uint16_t kFreeData = 1502;
inline constexpr std::uint16_t kPrepareBuffer = 1503;
inline constexpr std::uint16_t kReadBufferChunk = 1504;
inline constexpr std::uint16_t kAckOk = 2000;
inline constexpr std::uint16_t kAckError = 2001;
inline constexpr std::uint16_t kAckUnauthorized = 2005;
}  // namespace command

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kTcpPrefixSize = 8;
// The largest chunk asked for in one buffered read.
inline constexpr std::uint32_t kMaxChunk = 0xFFC0;
// Data packets of a chunk sent over UDP carry at most this much.
inline constexpr std::size_t kUdpDataPacket = 1024;
// The most data one packet carries: a datagram cannot hold more, and the largest chunk fits.
inline constexpr std::size_t kMaxPacketData = 0xFFFF - kHeaderSize;
// Free-sizes replies: older firmware answers 80 data bytes, terminals with face counters 92.
inline constexpr std::size_t kFreeSizesMinSize = 80;
inline constexpr std::size_t kFreeSizesFaceSize = 92;
// No terminal holds more than this many records or users, whatever its reply claims.
inline constexpr std::int32_t kMaxRecords = 2'000'000;
inline constexpr std::int32_t kMaxUsers = 200'000;

struct Packet {
  std::uint16_t command = 0;
  std::uint16_t session = 0;
  std::uint16_t reply = 0;
  std::vector<std::uint8_t> data;

  bool operator==(const Packet&) const = default;
};

// Sum of the packet's 16-bit little-endian words (an odd last byte on its own) folded modulo
// 65535, subtracted from 65534. The packet's own checksum field must be zero in `bytes`.
std::uint16_t Checksum(std::span<const std::uint8_t> bytes);

// How a sender sums a packet. Terminals, and the widely used clients, sum the header with the
// reply number one less than the packet carries (they sum before they advance it; 0 is summed
// as 65534); the plain reading sums the packet as sent.
enum class ChecksumReading { kTerminal, kPlain };

// The reply number before `reply`, in the numbers' wrap below 65535.
std::uint16_t PreviousReply(std::uint16_t reply);

// Header and data, the checksum filled in.
std::vector<std::uint8_t> EncodePacket(const Packet& packet,
                                       ChecksumReading reading = ChecksumReading::kTerminal);
// The same behind the TCP prefix (magic and length).
std::vector<std::uint8_t> EncodeTcpPacket(const Packet& packet,
                                          ChecksumReading reading = ChecksumReading::kTerminal);

// One packet of header and data, its checksum right under either reading; throws ProtocolError
// when shorter than a header or badly checked.
Packet DecodePacket(std::span<const std::uint8_t> bytes);
// The same from a header and its data read apart.
Packet DecodePacket(std::span<const std::uint8_t, kHeaderSize> header,
                    std::vector<std::uint8_t> data);

// The length of the packet that follows a TCP prefix; throws ProtocolError for a wrong magic, a
// length shorter than a header or above `max_length`.
std::size_t DecodeTcpPrefix(std::span<const std::uint8_t, kTcpPrefixSize> prefix,
                            std::size_t max_length);

// The packed time of a record and back. Encoding needs a year from 2000 to 2099 and parts in
// their ranges (ProtocolError otherwise); decoding gives month 1 to 12 and day 1 to 31.
std::uint32_t EncodeTime(const PunchTime& time);
PunchTime DecodeTime(std::uint32_t packed);

// The communication key scrambled with the session, as an authentication request carries it.
std::vector<std::uint8_t> ScrambleCommKey(std::uint32_t key, std::uint16_t session,
                                          std::uint8_t ticks = 50);

// The counters of a free-sizes reply that the download uses.
struct FreeSizes {
  std::int32_t users = 0;
  std::int32_t fingerprints = 0;
  std::int32_t records = 0;
  std::int32_t user_capacity = 0;
  std::int32_t fingerprint_capacity = 0;
  std::int32_t record_capacity = 0;

  bool operator==(const FreeSizes&) const = default;
};
// `size` data bytes (at least kFreeSizesMinSize), the counters at their places, the rest zero.
std::vector<std::uint8_t> EncodeFreeSizes(const FreeSizes& sizes,
                                          std::size_t size = kFreeSizesFaceSize);
// Throws ProtocolError for a reply shorter than kFreeSizesMinSize, and for user or record counts
// that are negative, above the terminal's capacity (when it tells one) or above the ceilings.
FreeSizes DecodeFreeSizes(std::span<const std::uint8_t> data);

// The request that prepares a buffered read of one table (the attendance log) and its answer
// when the data is prepared: the size to read in chunks.
// Users are asked for with the user function code, records without one.
std::vector<std::uint8_t> EncodePrepareBufferRequest(std::uint16_t table_command);
std::uint16_t TableOfPrepareBufferRequest(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> EncodePreparedSize(std::uint32_t size);
std::uint32_t PreparedSizeOf(std::span<const std::uint8_t> data);
// The start and size of one chunk to read.
struct ChunkRequest {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};
std::vector<std::uint8_t> EncodeChunkRequest(ChunkRequest chunk);
ChunkRequest DecodeChunkRequest(std::span<const std::uint8_t> data);
// The chunks of at most kMaxChunk bytes that read a prepared buffer of `size` bytes.
std::vector<ChunkRequest> ChunksOf(std::uint32_t size);

// One attendance record: the enrolment number as text and the punch time.
using NetworkRecord = PunchRecord;

// Record layouts by their size: 8 bytes (user serial number), 16 bytes (32-bit enrolment
// number), 40 bytes (enrolment number as text of up to 24 bytes).
//
// Text fields hold the terminal's code page (platform/codepage.h). Decoding gives UTF-8, each
// byte the code page does not know written as \xNN; encoding writes UTF-8 text in the code page,
// and a byte that begins no UTF-8 character as it is.
enum class RecordLayout : std::size_t { k8 = 8, k16 = 16, k40 = 40 };

// A decimal enrolment number as the number a record or event layout holds, at most `max`;
// ProtocolError naming the layout otherwise.
std::uint32_t DecimalEnrolment(const std::string& text, std::uint32_t max, std::string_view layout);

// A text field: the terminal's code page up to the first zero byte, as UTF-8. A byte the code
// page does not know becomes \xNN, so that one odd record cannot fail a whole download.
std::string TextAt(std::span<const std::uint8_t> field);
// A text field's bytes as a terminal keeps them: the characters in the code page; a byte that
// begins no UTF-8 character stands for itself, so that a served terminal can hold bytes its code
// page does not know.
std::string TerminalBytes(std::string_view text);

// The attendance buffer: the size of the records, then the records. Encoding needs decimal
// enrolment numbers for the 8 and 16 byte layouts (ProtocolError otherwise).
std::vector<std::uint8_t> EncodeAttendanceBuffer(RecordLayout layout,
                                                 const std::vector<NetworkRecord>& records);
// `count` is the number of records the terminal reported; the layout is the records' size over
// it. Throws ProtocolError when the sizes disagree or fit no layout.
std::vector<NetworkRecord> DecodeAttendanceBuffer(std::span<const std::uint8_t> buffer,
                                                  std::int32_t count);
// The layout of an attendance buffer of `count` records, none for an empty one; throws
// ProtocolError as decoding does.
std::optional<RecordLayout> AttendanceLayout(std::span<const std::uint8_t> buffer,
                                             std::int32_t count);
// The largest attendance buffer `count` records can fill.
std::size_t MaxAttendanceBufferSize(std::int32_t count);

// The user table maps the terminal's user serial numbers (what the 8-byte layout carries) to
// enrolment numbers. Terminals keep users in 28 bytes (enrolment number as a 32-bit number) or
// 72 bytes (as text of up to 24 bytes).
enum class UserLayout : std::size_t { k28 = 28, k72 = 72 };
struct NetworkUser {
  std::uint16_t serial = 0;
  std::string enrolment;

  bool operator==(const NetworkUser&) const = default;
};
std::vector<std::uint8_t> EncodeUserTable(UserLayout layout, const std::vector<NetworkUser>& users);
// `count` is the user count of the free-sizes reply; throws ProtocolError as for records.
std::vector<NetworkUser> DecodeUserTable(std::span<const std::uint8_t> buffer, std::int32_t count);
// The largest user table `count` users can fill.
std::size_t MaxUserTableSize(std::int32_t count);

}  // namespace attendance::network
