// Packets, the TCP prefix, the packed time, the key scramble and the record layouts, from bytes.
#include "attendance/terminal/network/protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace attendance::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == ' ') {
      --i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(NetworkPacket, EncodesHeaderChecksumAndData) {
  EXPECT_EQ(EncodePacket({command::kConnect, 0, 0, {}}), Hex("e8 03 16 fc 00 00 00 00"));
  EXPECT_EQ(EncodePacket({command::kGetFreeSizes, 0x4A01, 5, {1}}),
            Hex("32 00 c5 b5 01 4a 05 00 01"));
  EXPECT_EQ(EncodeTcpPacket({command::kConnect, 0, 0, {}}),
            Hex("50 50 82 7d 08 00 00 00 e8 03 16 fc 00 00 00 00"));
}

TEST(NetworkPacket, ChecksumFoldsWordsAndAnOddByte) {
  EXPECT_EQ(Checksum(Bytes{}), 65534);
  EXPECT_EQ(Checksum(Hex("ff ff")), 65534);  // 65535 folds to 0
  EXPECT_EQ(Checksum(Hex("01 00 02")), 65534 - 3);
  EXPECT_EQ(Checksum(Hex("fe ff 05 00")), 65534 - 4);  // 65534 + 5 folds to 4
}

TEST(NetworkPacket, DecodesWhatItEncodes) {
  const Packet packet{command::kData, 7, 9, {1, 2, 3}};
  EXPECT_EQ(DecodePacket(EncodePacket(packet)), packet);
}

struct BadPacketCase {
  const char* name;
  Bytes bytes;
  const char* error;
};

void PrintTo(const BadPacketCase& c, std::ostream* out) {
  *out << c.name;
}

class BadPacket : public ::testing::TestWithParam<BadPacketCase> {};

TEST_P(BadPacket, IsRefusedWithAReason) {
  try {
    DecodePacket(GetParam().bytes);
    FAIL() << "taken";
  } catch (const ProtocolError& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPacket,
    ::testing::Values(BadPacketCase{"Empty", {}, "too short"},
                      BadPacketCase{"ShortHeader", Hex("e8 03 16 fc 00 00 00"), "too short"},
                      BadPacketCase{"WrongChecksum", Hex("e8 03 17 fc 00 00 00 00"), "checksum"},
                      BadPacketCase{"DataChanged", Hex("32 00 c5 b5 01 4a 05 00 02"), "checksum"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrefixCase {
  const char* name;
  Bytes prefix;
  std::size_t max_length;
  std::size_t length;  // 0: refused
};

void PrintTo(const PrefixCase& c, std::ostream* out) {
  *out << c.name;
}

class TcpPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(TcpPrefix, GivesTheLengthOrRefuses) {
  std::array<std::uint8_t, kTcpPrefixSize> prefix{};
  std::copy(GetParam().prefix.begin(), GetParam().prefix.end(), prefix.begin());
  if (GetParam().length == 0) {
    EXPECT_THROW(DecodeTcpPrefix(prefix, GetParam().max_length), ProtocolError);
  } else {
    EXPECT_EQ(DecodeTcpPrefix(prefix, GetParam().max_length), GetParam().length);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TcpPrefix,
    ::testing::Values(PrefixCase{"Header", Hex("50 50 82 7d 08 00 00 00"), 100, 8},
                      PrefixCase{"AtTheLimit", Hex("50 50 82 7d 64 00 00 00"), 100, 100},
                      PrefixCase{"Oversized", Hex("50 50 82 7d 65 00 00 00"), 100, 0},
                      PrefixCase{"HugeLength", Hex("50 50 82 7d 00 00 00 80"), 100, 0},
                      PrefixCase{"BelowAHeader", Hex("50 50 82 7d 07 00 00 00"), 100, 0},
                      PrefixCase{"WrongMagic", Hex("50 50 82 7e 08 00 00 00"), 100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
  const char* name;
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
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackedTime, RefusesWhatItCannotHold) {
  for (const PunchTime& time : {PunchTime{1999, 12, 31, 0, 0, 0}, PunchTime{2100, 1, 1, 0, 0, 0},
                                PunchTime{2012, 13, 5, 0, 0, 0}, PunchTime{2012, 6, 0, 0, 0, 0},
                                PunchTime{2012, 6, 5, 24, 0, 0}})
    EXPECT_THROW(EncodeTime(time), ProtocolError) << time.year << "-" << time.month;
}

TEST(CommKey, ScramblesKeyWithSession) {
  EXPECT_EQ(ScrambleCommKey(0, 0), Hex("61 7d 32 79"));
  EXPECT_EQ(ScrambleCommKey(123456, 0x4A01), Hex("26 7f 32 b3"));
  EXPECT_EQ(ScrambleCommKey(0xFFFFFFFF, 0xFFFF), Hex("61 7d 32 86"));  // the sum wraps
}

TEST(FreeSizes, RecordCountAtItsPlace) {
  const Bytes reply = EncodeFreeSizes(3, 1234, 100000);
  ASSERT_EQ(reply.size(), kFreeSizesReplySize);
  EXPECT_EQ(Bytes(reply.begin() + 32, reply.begin() + 36), Hex("d2 04 00 00"));
  EXPECT_EQ(RecordCountOfFreeSizes(reply), 1234);
  EXPECT_THROW(RecordCountOfFreeSizes(Bytes(reply.begin(), reply.end() - 1)), ProtocolError);
}

// One record of each layout, punched at 2012-06-05 07:58:13.
const std::string kTime = "95 36 cf 17";  // 2012-06-05 07:58:13 packed, little-endian

struct LayoutCase {
  const char* name;
  RecordLayout layout;
  Bytes record;
  std::string enrolment;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class RecordLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordLayouts, DecodeAndEncode) {
  Bytes buffer = Hex("00 00 00 00");
  buffer[0] = static_cast<std::uint8_t>(GetParam().record.size());
  buffer.insert(buffer.end(), GetParam().record.begin(), GetParam().record.end());
  const std::vector<NetworkRecord> records = {{GetParam().enrolment, {2012, 6, 5, 7, 58, 13}}};
  EXPECT_EQ(DecodeAttendanceBuffer(buffer, 1), records);
  EXPECT_EQ(EncodeAttendanceBuffer(GetParam().layout, records), buffer);
}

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
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLayouts, FortyBytesTakeABlankEnrolmentNumber) {
  const std::vector<NetworkRecord> records = {{"", {2012, 6, 5, 7, 58, 13}},
                                              {"7", {2012, 6, 5, 7, 58, 14}}};
  EXPECT_EQ(DecodeAttendanceBuffer(EncodeAttendanceBuffer(RecordLayout::k40, records), 2), records);
}

struct BadBufferCase {
  const char* name;
  Bytes buffer;
  std::int32_t count;
};

void PrintTo(const BadBufferCase& c, std::ostream* out) {
  *out << c.name;
}

class BadAttendanceBuffer : public ::testing::TestWithParam<BadBufferCase> {};

TEST_P(BadAttendanceBuffer, IsRefused) {
  EXPECT_THROW(DecodeAttendanceBuffer(GetParam().buffer, GetParam().count), ProtocolError);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadAttendanceBuffer,
    ::testing::Values(BadBufferCase{"NoSize", Hex("08 00 00"), 1},
                      BadBufferCase{"SizeAboveData", Hex("10 00 00 00") + Bytes(8), 1},
                      BadBufferCase{"SizeBelowData", Hex("08 00 00 00") + Bytes(16), 2},
                      BadBufferCase{"NoKnownLayout", Hex("0c 00 00 00") + Bytes(12), 1},
                      BadBufferCase{"CountDoesNotDivide", Hex("18 00 00 00") + Bytes(24), 2},
                      BadBufferCase{"RecordsWhereNoneReported", Hex("08 00 00 00") + Bytes(8), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLayouts, EncodingRefusesNumbersThatDoNotFit) {
  const PunchTime time{2012, 6, 5, 7, 58, 13};
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k8, {{"65536", time}}), ProtocolError);
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k16, {{"A1", time}}), ProtocolError);
  EXPECT_THROW(EncodeAttendanceBuffer(RecordLayout::k40, {{std::string(25, '1'), time}}),
               ProtocolError);
}

}  // namespace
}  // namespace attendance::network
