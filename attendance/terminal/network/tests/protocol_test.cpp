// Packets (captured frames of real terminals and clients), the TCP prefix, the packed time, the
// key scramble, the free sizes, the chunks and the record and user layouts, from bytes.
#include "attendance/terminal/network/protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "attendance/terminal/network/live_event.h"
#include "tests/support/case_name.h"

namespace attendance::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Reads two digits at a time from hex text in which bytes may run together or be parted by blanks.
// A lone digit at the end is dropped without an error, so a mistyped case shows up as a frame one
// byte short.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == ' ') {
      // Together with the loop's step of 2 this moves on by a single character. For a blank at
      // index 0 the unsigned index wraps to its maximum and the step brings it to 1, which is well
      // defined.
      --i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Takes `head` by value, so the caller's bytes stay unchanged and a chain such as Hex(...) +
// Bytes(22) + Hex(...) builds on temporaries. Bytes(22) with round brackets means 22 zero bytes,
// whereas Bytes{22} would be one byte of value 22.
Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Whole TCP frames captured from real terminals and widely used clients talking to them. Their
// checksums sum the header with the reply number one less than the frame carries.
struct CapturedFrameCase {
  const char* name;
  // Hex digits of the TCP prefix, the header and the data. For ConnectRequest the checksum sums
  // 1000 and 65534 (reply 0 stepped back), which folds to 999, and 65534 - 999 = 0xfc17 is sent as
  // 17 fc.
  std::string frame;
  // Replies leave this false and are only decoded.
  bool request;  // sent by a client: encoded byte for byte
  Packet packet;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of a raw dump of the struct. The other PrintTo functions below serve their case
// types in the same way.
void PrintTo(const CapturedFrameCase& c, std::ostream* out) {
  *out << c.name;
}

// Copies by iterators, so zero bytes inside or at the end of the text are kept. AckWithVersion
// relies on this: its 20 characters are given as 21 so that the literal's terminating zero is part
// of the data.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

class CapturedFrame : public ::testing::TestWithParam<CapturedFrameCase> {};

TEST_P(CapturedFrame, DecodesAndRequestsEncodeByteForByte) {
  const Bytes frame = Hex(GetParam().frame);
  // DecodeTcpPrefix takes a span of fixed extent. A std::array converts to it implicitly, while a
  // subspan of the vector has a dynamic extent and does not.
  std::array<std::uint8_t, kTcpPrefixSize> prefix{};
  std::copy(frame.begin(), frame.begin() + kTcpPrefixSize, prefix.begin());
  // The prefix announces header plus data without counting itself: 0x1d is 29 for AckWithVersion,
  // which is 8 header bytes and 21 of text. The limit passed here is 65535, the most that header
  // and data may come to.
  ASSERT_EQ(DecodeTcpPrefix(prefix, kHeaderSize + kMaxPacketData), frame.size() - kTcpPrefixSize);
  EXPECT_EQ(DecodePacket(std::span(frame).subspan(kTcpPrefixSize)), GetParam().packet);
  if (GetParam().request) {
    EXPECT_EQ(EncodeTcpPacket(GetParam().packet), frame);
  }
}

// Session and reply number are little-endian in the frames: 2f fb is session 0xfb2f.
// AckWithOneByte covers an odd data length in a real frame: 2000 + 44410 + 5 + 9 = 46424, and
// 65534 - 46424 = 0x4aa6.
INSTANTIATE_TEST_SUITE_P(
    Table, CapturedFrame,
    ::testing::Values(CapturedFrameCase{"ConnectRequest",
                                        "5050827d08000000e80317fc00000000",
                                        true,
                                        {command::kConnect, 0, 0, {}}},
                      CapturedFrameCase{"ConnectAnswered",
                                        "5050827d08000000d007fffc2ffb0000",
                                        false,
                                        {command::kAckOk, 0xfb2f, 0, {}}},
                      CapturedFrameCase{"ExitRequest",
                                        "5050827d08000000e903e6002ffb0100",
                                        true,
                                        {command::kExit, 0xfb2f, 1, {}}},
                      CapturedFrameCase{"KeyAskedFor",
                                        "5050827d08000000d507b04a7aad0000",
                                        false,
                                        {command::kAckUnauthorized, 0xad7a, 0, {}}},
                      CapturedFrameCase{"AckReplyOne",
                                        "5050827d08000000d007b44a7aad0100",
                                        false,
                                        {command::kAckOk, 0xad7a, 1, {}}},
                      CapturedFrameCase{"AckReplyTwo",
                                        "5050827d08000000d007b34a7aad0200",
                                        false,
                                        {command::kAckOk, 0xad7a, 2, {}}},
                      CapturedFrameCase{
                          "AckWithVersion",
                          "5050827d1d000000d00736e67aad050056657220362e3630204e6f7620323120323031"
                          "3900",
                          false,
                          {command::kAckOk, 0xad7a, 5,
                           Text(std::string("Ver 6.60 Nov 21 2019", 21))}},
                      CapturedFrameCase{"AckWithOneByte",
                                        "5050827d09000000d007a64a7aad060009",
                                        false,
                                        {command::kAckOk, 0xad7a, 6, {9}}},
                      CapturedFrameCase{"AckToEventRegistration",
                                        "5050827d08000000d0075923d3d40300",
                                        false,
                                        {command::kAckOk, 0xd4d3, 3, {}}}),
    test_support::CaseName());

// A terminal's free-sizes reply with face counters, as captured.
const std::string kCapturedFreeSizes =
    "5050827d64000000d007a3159663130000000000000000000000000000000000070000000000000006000000000000"
    "005d020000000000000f0c0000000000000100000000000000b80b000010270000a0860100b20b0000092700004384"
    "0100000000000000000000000000";

// A plain TEST may share the name with the parameterized suite because those instances run under
// "Table/CapturedFrame". The frame is 8 prefix bytes, 8 of header and 92 of data. The record count
// 605 is 0x25d and arrives as 5d 02 00 00.
TEST(CapturedFrame, FreeSizesWithFaceCounters) {
  const Bytes frame = Hex(kCapturedFreeSizes);
  const Packet packet = DecodePacket(std::span(frame).subspan(kTcpPrefixSize));
  EXPECT_EQ(packet.command, command::kAckOk);
  EXPECT_EQ(packet.session, 0x6396);
  ASSERT_EQ(packet.data.size(), kFreeSizesFaceSize);
  EXPECT_EQ(DecodeFreeSizes(packet.data), (FreeSizes{7, 6, 605, 3000, 10000, 100000}));
}

// Replies summed over the packet as sent are taken as well: no terminal that answered so is lost.
TEST(NetworkPacket, RepliesOfThePlainReadingAreTaken) {
  // As sent, the words sum to 2000 + 44410 + 1 = 46411, giving 0x4ab3. With the reply number
  // stepped back to 0 the sum is one less and the checksum one more, 0x4ab4.
  const Packet packet{command::kAckOk, 0xad7a, 1, {}};
  const Bytes plain = EncodePacket(packet, ChecksumReading::kPlain);
  EXPECT_EQ(plain, Hex("d0 07 b3 4a 7a ad 01 00"));
  EXPECT_EQ(DecodePacket(plain), packet);
  EXPECT_EQ(EncodePacket(packet), Hex("d0 07 b4 4a 7a ad 01 00"));
}

// Reply numbers run from 0 to 65534, so stepping back from 0 lands on 65534 and not on 65535, as
// plain 16-bit arithmetic would.
TEST(NetworkPacket, ReplyNumbersWrapBelow65535) {
  EXPECT_EQ(PreviousReply(0), 65534);
  EXPECT_EQ(PreviousReply(1), 0);
  EXPECT_EQ(PreviousReply(65534), 65533);
}

TEST(NetworkPacket, ChecksumFoldsWordsAndAnOddByte) {
  EXPECT_EQ(Checksum(Bytes{}), 65534);
  EXPECT_EQ(Checksum(Hex("ff ff")), 65534);  // 65535 folds to 0
  // The odd last byte counts as a word of its own value: 1 + 2 = 3.
  EXPECT_EQ(Checksum(Hex("01 00 02")), 65534 - 3);
  EXPECT_EQ(Checksum(Hex("fe ff 05 00")), 65534 - 4);  // 65534 + 5 folds to 4
}

TEST(NetworkPacket, DecodesWhatItEncodes) {
  // The first packet has three data bytes, so its sum ends on an odd byte. The second carries
  // reply 0, so the terminal reading has to go through the wrap to 65534.
  for (const Packet& packet :
       {Packet{command::kData, 7, 9, {1, 2, 3}}, Packet{command::kConnect, 0, 0, {}}}) {
    EXPECT_EQ(DecodePacket(EncodePacket(packet)), packet);
    EXPECT_EQ(DecodePacket(EncodePacket(packet, ChecksumReading::kPlain)), packet);
  }
}

struct BadPacketCase {
  const char* name;
  Bytes bytes;
  // Part of the exception's text. It tells a refusal for length from one for the checksum, which
  // share the type ProtocolError.
  const char* error;
};

void PrintTo(const BadPacketCase& c, std::ostream* out) {
  *out << c.name;
}

class BadPacket : public ::testing::TestWithParam<BadPacketCase> {};

TEST_P(BadPacket, IsRefusedWithAReason) {
  try {
    DecodePacket(GetParam().bytes);
    // Reached only when nothing was thrown. An exception of another type is not caught here either
    // and fails the test through GoogleTest.
    FAIL() << "taken";
  } catch (const ProtocolError& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
  }
}

// A bad checksum has to miss both accepted readings. The header of WrongChecksum would pass with
// 0xfc17 or 0xfc16 but carries 0xfc18. DataChanged carries 0xb5c5, while its bytes sum to 0xb5c4
// in the terminal reading and 0xb5c3 in the plain one.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPacket,
    ::testing::Values(BadPacketCase{"Empty", {}, "too short"},
                      BadPacketCase{"ShortHeader", Hex("e8 03 16 fc 00 00 00"), "too short"},
                      BadPacketCase{"WrongChecksum", Hex("e8 03 18 fc 00 00 00 00"), "checksum"},
                      BadPacketCase{"DataChanged", Hex("32 00 c5 b5 01 4a 05 00 03"), "checksum"}),
    test_support::CaseName());

struct PrefixCase {
  const char* name;
  Bytes prefix;
  std::size_t max_length;
  // Zero can stand for a refusal because no accepted length is below the 8 bytes of a header.
  std::size_t length;  // 0: refused
};

void PrintTo(const PrefixCase& c, std::ostream* out) {
  *out << c.name;
}

class TcpPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(TcpPrefix, GivesTheLengthOrRefuses) {
  std::array<std::uint8_t, kTcpPrefixSize> prefix{};
  // The array holds 8 bytes and the copy runs over the whole case, so a prefix in the table must
  // not be longer than that.
  std::copy(GetParam().prefix.begin(), GetParam().prefix.end(), prefix.begin());
  if (GetParam().length == 0) {
    EXPECT_THROW(DecodeTcpPrefix(prefix, GetParam().max_length), ProtocolError);
  } else {
    EXPECT_EQ(DecodeTcpPrefix(prefix, GetParam().max_length), GetParam().length);
  }
}

// The limit is inclusive: 0x64 is 100 and passes, 0x65 is 101 and does not. HugeLength is
// 0x80000000, which would turn negative in a signed 32-bit integer and slip under the limit if it
// were compared that way.
INSTANTIATE_TEST_SUITE_P(
    Table, TcpPrefix,
    ::testing::Values(PrefixCase{"Header", Hex("50 50 82 7d 08 00 00 00"), 100, 8},
                      PrefixCase{"AtTheLimit", Hex("50 50 82 7d 64 00 00 00"), 100, 100},
                      PrefixCase{"Oversized", Hex("50 50 82 7d 65 00 00 00"), 100, 0},
                      PrefixCase{"HugeLength", Hex("50 50 82 7d 00 00 00 80"), 100, 0},
                      PrefixCase{"BelowAHeader", Hex("50 50 82 7d 07 00 00 00"), 100, 0},
                      PrefixCase{"WrongMagic", Hex("50 50 82 7e 08 00 00 00"), 100, 0}),
    test_support::CaseName());

struct TimeCase {
  const char* name;
  // Seconds since the start of 2000 in a calendar whose months all have 31 days: (((year - 2000) *
  // 12 + month - 1) * 31 + day - 1) * 86400 plus the seconds of the day.
  std::uint32_t packed;
  PunchTime time;
};

void PrintTo(const TimeCase& c, std::ostream* out) {
  *out << c.name;
}

class PackedTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(PackedTime, DecodesAndEncodesBack) {
  EXPECT_EQ(DecodeTime(GetParam().packed), GetParam().time);
  EXPECT_EQ(EncodeTime(GetParam().time), GetParam().packed);
}

// Punch works out as (149 * 31 + 4) * 86400 + 28693 = 399455893, or 0x17cf3695, the value kTime
// spells out further down. The 31st of February has a packed value of its own, so it must survive
// both ways and may not be rejected or moved to March.
INSTANTIATE_TEST_SUITE_P(
    Table, PackedTime,
    ::testing::Values(TimeCase{"Epoch", 0, {2000, 1, 1, 0, 0, 0}},
                      TimeCase{"LastSecondOfADay", 86399, {2000, 1, 1, 23, 59, 59}},
                      TimeCase{"EveryMonthHas31Days", 31 * 86400, {2000, 2, 1, 0, 0, 0}},
                      TimeCase{"Punch",
                               ((12 * 12 + 5) * 31 + 4) * 86400u + 7 * 3600 + 58 * 60 + 13,
                               {2012, 6, 5, 7, 58, 13}},
                      TimeCase{"ThirtyFirstOfFebruary",
                               ((24 * 12 + 1) * 31 + 30) * 86400u,
                               {2024, 2, 31, 0, 0, 0}}),
    test_support::CaseName());

// Without the range checks these parts would carry over into other valid times: month 13 of 2012
// packs like January 2013, day 0 of June like 31 May, and hour 24 like midnight of the next day.
TEST(PackedTime, RefusesWhatItCannotHold) {
  for (const PunchTime& time : {PunchTime{1999, 12, 31, 0, 0, 0}, PunchTime{2100, 1, 1, 0, 0, 0},
                                PunchTime{2012, 13, 5, 0, 0, 0}, PunchTime{2012, 6, 0, 0, 0, 0},
                                PunchTime{2012, 6, 5, 24, 0, 0}})
    EXPECT_THROW(EncodeTime(time), ProtocolError) << time.year << "-" << time.month;
}

// The expected bytes hold for the default `ticks` of 50, which is 0x32, the third byte of each
// result. Changing that default breaks these expectations.
TEST(CommKey, ScramblesKeyWithSession) {
  EXPECT_EQ(ScrambleCommKey(0, 0), Hex("61 7d 32 79"));
  EXPECT_EQ(ScrambleCommKey(123456, 0x4A01), Hex("26 7f 32 b3"));
  EXPECT_EQ(ScrambleCommKey(0xFFFFFFFF, 0xFFFF), Hex("61 7d 32 86"));  // the sum wraps
  // Checked on a real terminal, which refuses a wrong key.
  EXPECT_EQ(ScrambleCommKey(0, 0x1234), Hex("61 7d 32 6b"));
}

TEST(FreeSizes, CountersAtTheirPlacesInEitherLength) {
  const FreeSizes sizes{3, 2, 1234, 3000, 10000, 100000};
  // The length of 100 shows that a reply longer than either known form is still read, since the
  // counters sit within the first 80 bytes.
  for (const std::size_t size : {kFreeSizesMinSize, kFreeSizesFaceSize, std::size_t{100}}) {
    const Bytes reply = EncodeFreeSizes(sizes, size);
    ASSERT_EQ(reply.size(), size);
    // Pins the record count to offset 32 (1234 is 0x4d2). The round trip alone would still pass if
    // encoder and decoder agreed on a wrong place.
    EXPECT_EQ(Bytes(reply.begin() + 32, reply.begin() + 36), Hex("d2 04 00 00"));
    EXPECT_EQ(DecodeFreeSizes(reply), sizes);
  }
  const Bytes reply = EncodeFreeSizes(sizes, kFreeSizesMinSize);
  // 79 bytes, one below the minimum.
  EXPECT_THROW(DecodeFreeSizes(Bytes(reply.begin(), reply.end() - 1)), ProtocolError);
}

struct ClaimCase {
  const char* name;
  FreeSizes sizes;
};

void PrintTo(const ClaimCase& c, std::ostream* out) {
  *out << c.name;
}

class ImpossibleFreeSizes : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ImpossibleFreeSizes, AreRefused) {
  try {
    DecodeFreeSizes(EncodeFreeSizes(GetParam().sizes));
    FAIL() << "taken";
  } catch (const ProtocolError& e) {
    // Checks the message too, so that a refusal for another reason, such as the reply's length,
    // does not pass for the one meant here.
    EXPECT_THAT(e.what(), HasSubstr("more than it can hold"));
  }
}

// Each case breaks one rule and keeps the others. RecordsAboveCeiling claims a capacity equal to
// its count, so only the fixed ceiling can stop it. A capacity of 0 means none was told and must
// not lift the ceiling. A count of -1 lies below any capacity and needs a check of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ImpossibleFreeSizes,
    ::testing::Values(ClaimCase{"RecordsAboveCapacity", {1, 0, 100001, 3000, 0, 100000}},
                      ClaimCase{"RecordsAboveCeiling", {1, 0, 107374181, 3000, 0, 107374181}},
                      ClaimCase{"RecordsAboveCeilingNoCapacity", {1, 0, kMaxRecords + 1, 0, 0, 0}},
                      ClaimCase{"NegativeRecords", {1, 0, -1, 3000, 0, 100000}},
                      ClaimCase{"UsersAboveCapacity", {3001, 0, 5, 3000, 0, 100000}},
                      ClaimCase{"UsersAboveCeiling", {kMaxUsers + 1, 0, 5, 0, 0, 100000}}),
    test_support::CaseName());

TEST(Chunks, CoverTheBufferWithoutWrapping) {
  EXPECT_TRUE(ChunksOf(0).empty());
  // One byte over the largest chunk, 65473, has to give chunks of 65472 and 1 bytes.
  const auto two = ChunksOf(kMaxChunk + 1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].start, kMaxChunk);
  EXPECT_EQ(two[1].size, 1u);
  // The last chunk of the largest size a terminal could announce ends at its end.
  const auto all = ChunksOf(0xFFFFFFFF);
  // The division leaves a remainder, hence the one chunk more: 65601 in all, the last starting at
  // 4294963200 with 4095 bytes. Adding a full chunk to that start would wrap a 32-bit counter back
  // to a small number, and a loop comparing it with the size would not end.
  EXPECT_EQ(all.size(), 0xFFFFFFFFull / kMaxChunk + 1);
  // Added in 64 bits, so that a sum past the 32-bit range shows up as wrong instead of wrapping.
  EXPECT_EQ(std::uint64_t{all.back().start} + all.back().size, 0xFFFFFFFFull);
}

// One record of each layout, punched at 2012-06-05 07:58:13.
const std::string kTime = "95 36 cf 17";  // 2012-06-05 07:58:13 packed, little-endian

struct LayoutCase {
  const char* name;
  RecordLayout layout;
  // The bytes of one record without the leading size, which the test puts in front.
  Bytes record;
  std::string enrolment;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class RecordLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordLayouts, DecodeAndEncode) {
  Bytes buffer = Hex("00 00 00 00");
  // The size field is four little-endian bytes. Setting only the lowest is enough because the
  // records here are 8, 16 and 40 bytes long.
  buffer[0] = static_cast<std::uint8_t>(GetParam().record.size());
  buffer.insert(buffer.end(), GetParam().record.begin(), GetParam().record.end());
  const std::vector<NetworkRecord> records = {{GetParam().enrolment, {2012, 6, 5, 7, 58, 13}}};
  EXPECT_EQ(DecodeAttendanceBuffer(buffer, 1), records);
  // Compares whole buffers, so the bytes a record does not use must be written as zeros.
  EXPECT_EQ(EncodeAttendanceBuffer(GetParam().layout, records), buffer);
}

// The number 10025 is 0x2729, sent as 29 27. The time starts at offset 3, 4 or 27 depending on the
// layout. In the 40-byte record the text fills offsets 2 to 25, and the encoder has to produce the
// leading 01 00 although the expected record names no such number.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordLayouts,
    ::testing::Values(
        LayoutCase{"EightBytes", RecordLayout::k8, Hex("29 27 00 " + kTime + " 00"), "10025"},
        LayoutCase{"SixteenBytes", RecordLayout::k16,
                   Hex("29 27 00 00 " + kTime + " 00 00 00 00 00 00 00 00"), "10025"},
        LayoutCase{"FortyBytes", RecordLayout::k40,
                   Hex("01 00 31 32 33 34 35 36 37 38 39 30 31 32 00 00 00 00 00 00 00 00 00 00 "
                       "00 00 00 " +
                       kTime + " 00 00 00 00 00 00 00 00 00"),
                   "123456789012"}),
    test_support::CaseName());

// A blank number neither drops the record nor ends the list: the one after it is still read, and
// its later second shows that the two are not mixed up.
TEST(RecordLayouts, FortyBytesTakeABlankEnrolmentNumber) {
  const std::vector<NetworkRecord> records = {{"", {2012, 6, 5, 7, 58, 13}},
                                              {"7", {2012, 6, 5, 7, 58, 14}}};
  EXPECT_EQ(DecodeAttendanceBuffer(EncodeAttendanceBuffer(RecordLayout::k40, records), 2), records);
}

// Text fields hold the terminal's code page (GBK here): what it knows becomes UTF-8, every other
// byte \xNN; control characters stay as they are. `served` encodes to the same bytes. So in the
// records, the user table and the live punch events.
struct CodePageCase {
  const char* name;
  Bytes field;
  std::string decoded;
  std::string served;
};

void PrintTo(const CodePageCase& c, std::ostream* out) {
  *out << c.name;
}

class TextFields : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(TextFields, AreTheTerminalsCodePage) {
  const CodePageCase& c = GetParam();
  const PunchTime time{2012, 6, 5, 7, 58, 13};
  Bytes field = c.field;
  field.resize(24);
  Bytes records = Hex("28 00 00 00 01 00") + field + Hex("00") + Bytes(13);
  const Bytes encoded_time = EncodeAttendanceBuffer(RecordLayout::k16, {{"1", time}});
  std::copy(encoded_time.begin() + 8, encoded_time.begin() + 12, records.begin() + 31);
  EXPECT_EQ(DecodeAttendanceBuffer(records, 1), (std::vector<NetworkRecord>{{c.decoded, time}}));
  EXPECT_EQ(EncodeAttendanceBuffer(RecordLayout::k40, {{c.served, time}}), records);

  const Bytes users = Hex("48 00 00 00 03 00") + Bytes(46) + field;
  EXPECT_EQ(DecodeUserTable(users, 1), (std::vector<NetworkUser>{{3, c.decoded}}));
  EXPECT_EQ(EncodeUserTable(UserLayout::k72, {{3, c.served}}), users);
  // A live punch event carries the same field: the live copy sees what the download sees.
  const Bytes event = field + Hex("01 00 0c 06 05 07 3a 0d");
  EXPECT_EQ(DecodePunchEvent(event), (NetworkRecord{c.decoded, time}));
  EXPECT_EQ(EncodePunchEvent(EventLayout::kText32, {c.served, time}), event);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextFields,
    ::testing::Values(CodePageCase{"Gbk", Hex("d5 c5 33"), "张3", "张3"},
                      CodePageCase{"ByteNotInGbk", Hex("ff 31"), "\\xFF1", "\xFF\x31"},
                      CodePageCase{"LeadByteAtTheEnd", Hex("31 d5"), "1\\xD5", "1\xD5"},
                      CodePageCase{"LeadByteBeforeABadTrail", Hex("d5 7f d5 c5"), "\\xD5\x7F张",
                                   "\xD5\x7F张"},
                      CodePageCase{"LineEnds", Hex("31 0d 0a 32 09"), "1\r\n2\t", "1\r\n2\t"}),
    test_support::CaseName());

TEST(TextFields, FitByTheirBytesInTheCodePage) {
  const PunchTime time{2012, 6, 5, 7, 58, 13};
  std::string twelve;  // 36 bytes of UTF-8, 24 of GBK
  for (int i = 0; i < 12; ++i) twelve += "张";
  EXPECT_EQ(DecodeAttendanceBuffer(EncodeAttendanceBuffer(RecordLayout::k40, {{twelve, time}}), 1)
                .at(0)
                .enrolment_number,
            twelve);
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k40, {{twelve + "3", time}}), ProtocolError);
}

struct BadBufferCase {
  const char* name;
  Bytes buffer;
  // The record count the terminal is supposed to have reported, passed apart from the buffer
  // because the layout follows from size over count.
  std::int32_t count;
};

void PrintTo(const BadBufferCase& c, std::ostream* out) {
  *out << c.name;
}

class BadAttendanceBuffer : public ::testing::TestWithParam<BadBufferCase> {};

TEST_P(BadAttendanceBuffer, IsRefused) {
  EXPECT_THROW(DecodeAttendanceBuffer(GetParam().buffer, GetParam().count), ProtocolError);
}

// SizeAboveData announces 16 bytes, a valid layout for one record, with only 8 present, so
// trusting the size would read past the end. SizeBelowData leaves 8 bytes unaccounted for. With a
// count of 0 the refusal must come before the size is divided by it.
INSTANTIATE_TEST_SUITE_P(
    Table, BadAttendanceBuffer,
    ::testing::Values(BadBufferCase{"NoSize", Hex("08 00 00"), 1},
                      BadBufferCase{"SizeAboveData", Hex("10 00 00 00") + Bytes(8), 1},
                      BadBufferCase{"SizeBelowData", Hex("08 00 00 00") + Bytes(16), 2},
                      BadBufferCase{"NoKnownLayout", Hex("0c 00 00 00") + Bytes(12), 1},
                      BadBufferCase{"CountDoesNotDivide", Hex("18 00 00 00") + Bytes(24), 2},
                      BadBufferCase{"RecordsWhereNoneReported", Hex("08 00 00 00") + Bytes(8), 0}),
    test_support::CaseName());

TEST(RecordLayouts, EncodingRefusesNumbersThatDoNotFit) {
  const PunchTime time{2012, 6, 5, 7, 58, 13};
  // 65536 is one more than the 16-bit field holds and would be cut to 0, another user's number.
  // The other two are a letter where a number is needed and 25 characters for a field of 24.
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k8, {{"65536", time}}), ProtocolError);
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k16, {{"A1", time}}), ProtocolError);
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k40, {{std::string(25, '1'), time}}),
               ProtocolError);
}

// Users of each layout: serial number 3, enrolment number 10025.
struct UserCase {
  const char* name;
  UserLayout layout;
  // One user's bytes without the leading table size, serial number first.
  Bytes user;
  std::string enrolment;
};

void PrintTo(const UserCase& c, std::ostream* out) {
  *out << c.name;
}

class UserLayouts : public ::testing::TestWithParam<UserCase> {};

TEST_P(UserLayouts, DecodeAndEncode) {
  Bytes table = Hex("00 00 00 00");
  table[0] = static_cast<std::uint8_t>(GetParam().user.size());
  table.insert(table.end(), GetParam().user.begin(), GetParam().user.end());
  const std::vector<NetworkUser> users = {{3, GetParam().enrolment}};
  EXPECT_EQ(DecodeUserTable(table, 1), users);
  EXPECT_EQ(EncodeUserTable(GetParam().layout, users), table);
}

// The 28-byte user has its number in the last four bytes, at offset 24. The 72-byte user has its
// text in the last 24, from offset 48, and there a letter is allowed, as in A10025.
INSTANTIATE_TEST_SUITE_P(
    Table, UserLayouts,
    ::testing::Values(UserCase{"TwentyEightBytes", UserLayout::k28,
                               Hex("03 00") + Bytes(22) + Hex("29 27 00 00"), "10025"},
                      UserCase{"SeventyTwoBytes", UserLayout::k72,
                               Hex("03 00") + Bytes(46) + Text("A10025") + Bytes(18), "A10025"}),
    test_support::CaseName());

// 28 bytes over 2 users is 14 each, which is no layout. 40 bytes is a size for attendance records
// but not for users. A table with data is refused when no users were reported, while a zero size
// with a zero count is a valid empty table.
TEST(UserLayouts, TablesThatDoNotFitTheCountAreRefused) {
  EXPECT_THROW(DecodeUserTable(Hex("1c 00 00 00") + Bytes(28), 2), ProtocolError);
  EXPECT_THROW(DecodeUserTable(Hex("28 00 00 00") + Bytes(40), 1), ProtocolError);
  EXPECT_THROW(DecodeUserTable(Hex("1c 00 00 00") + Bytes(28), 0), ProtocolError);
  EXPECT_TRUE(DecodeUserTable(Hex("00 00 00 00"), 0).empty());
}

TEST(RecordLayouts, TheLayoutOfABuffer) {
  const std::vector<NetworkRecord> records = {{"3", {2012, 6, 5, 7, 58, 13}}};
  for (const RecordLayout layout : {RecordLayout::k8, RecordLayout::k16, RecordLayout::k40})
    EXPECT_EQ(AttendanceLayout(EncodeAttendanceBuffer(layout, records), 1), layout);
  // An empty buffer gives no record size to derive a layout from, so the answer is no layout and
  // not an error.
  EXPECT_EQ(AttendanceLayout(Hex("00 00 00 00"), 0), std::nullopt);
}

}  // namespace
}  // namespace attendance::network
