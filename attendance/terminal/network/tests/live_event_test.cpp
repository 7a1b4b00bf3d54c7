// Punch events from bytes in every layout (a captured one among them), their encoding back, the
// registration mask, and the lengths no layout has.
#include "attendance/terminal/network/live_event.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace attendance::network {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A whole TCP frame of a punch event, as published from a real terminal.
const std::string kCapturedEvent =
    "5050827d28000000f401ac12010000003939393131313333330000000000000000000000000000000100120619"
    "112905";

TEST(PunchEvent, CapturedFrameIsAnEventOfAPunch) {
  const Bytes frame = Hex(kCapturedEvent);
  std::array<std::uint8_t, kTcpPrefixSize> prefix{};
  std::copy(frame.begin(), frame.begin() + kTcpPrefixSize, prefix.begin());
  ASSERT_EQ(DecodeTcpPrefix(prefix, kHeaderSize + kMaxPacketData), frame.size() - kTcpPrefixSize);
  const Packet packet = DecodePacket(std::span(frame).subspan(kTcpPrefixSize));
  EXPECT_TRUE(IsEventPacket(packet));
  EXPECT_EQ(packet.session, kEventCodeAttendance);
  EXPECT_EQ(DecodePunchEvent(packet.data), (PunchRecord{"999111333", {2018, 6, 25, 17, 41, 5}}));
}

TEST(PunchEvent, AnswersToRequestsAreNoEvents) {
  EXPECT_FALSE(IsEventPacket({command::kRegisterEvents, 0x1234, 3, {}}));
  EXPECT_FALSE(IsEventPacket({command::kAckOk, kEventCodeAttendance, 0, {}}));
}

struct EventCase {
  const char* name;
  std::string data;  // the event's data bytes
  EventLayout layout;
  PunchRecord punch;
};

const EventCase kEventCases[] = {
    {"Text32Captured",
     "3939393131313333330000000000000000000000000000000100120619112905",
     EventLayout::kText32,
     {"999111333", {2018, 6, 25, 17, 41, 5}}},
    {"Text36",
     "4130303700000000000000000000000000000000000000000100180c1f173b3b00000000",
     EventLayout::kText36,
     {"A007", {2024, 12, 31, 23, 59, 59}}},
    {"Text37",
     "31320000000000000000000000000000000000000000000001001401010000000000000000",
     EventLayout::kText37,
     {"12", {2020, 1, 1, 0, 0, 0}}},
    {"Text52FullWidthId",
     "3132333435363738393031323334353637383930313233340100150203040506" + std::string(40, '0'),
     EventLayout::kText52,
     {"123456789012345678901234", {2021, 2, 3, 4, 5, 6}}},
    {"Number10",
     "39300100170a0b0c0d0e",
     EventLayout::kNumber10,
     {"12345", {2023, 10, 11, 12, 13, 14}}},
    {"Number12",
     "ffffffff0100170a0b0c0d0e",
     EventLayout::kNumber12,
     {"4294967295", {2023, 10, 11, 12, 13, 14}}},
    {"Number14",
     "0700000000000100170a0b0c0d0e",
     EventLayout::kNumber14,
     {"7", {2023, 10, 11, 12, 13, 14}}},
};

class EventLayouts : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventLayouts, DecodesByLength) {
  EXPECT_EQ(DecodePunchEvent(Hex(GetParam().data)), GetParam().punch);
}

TEST_P(EventLayouts, EncodesWhatDecodesBack) {
  const Bytes encoded = EncodePunchEvent(GetParam().layout, GetParam().punch);
  EXPECT_EQ(encoded.size(), static_cast<std::size_t>(GetParam().layout));
  EXPECT_EQ(DecodePunchEvent(encoded), GetParam().punch);
}

INSTANTIATE_TEST_SUITE_P(Table, EventLayouts, ::testing::ValuesIn(kEventCases),
                         test_support::CaseName());

TEST(PunchEvent, LengthsOfNoLayoutAreRefused) {
  for (const std::size_t size : {0, 1, 8, 9, 11, 13, 15, 31, 33, 38, 51, 53, 1024}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(DecodePunchEvent(Bytes(size, 0x31)), ProtocolError);
  }
}

TEST(PunchEvent, EncodingRefusesWhatTheLayoutCannotHold) {
  const PunchTime time{2020, 1, 1, 0, 0, 0};
  EXPECT_THROW(EncodePunchEvent(EventLayout::kNumber10, {"65536", time}), ProtocolError);
  EXPECT_THROW(EncodePunchEvent(EventLayout::kNumber12, {"A1", time}), ProtocolError);
  EXPECT_THROW(EncodePunchEvent(EventLayout::kText32, {std::string(25, '1'), time}), ProtocolError);
  EXPECT_THROW(EncodePunchEvent(EventLayout::kText32, {"1", {1999, 1, 1, 0, 0, 0}}), ProtocolError);
}

TEST(EventMask, RoundTripsAndRefusesShortData) {
  EXPECT_EQ(EncodeEventMask(kEventAttendance), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(DecodeEventMask(EncodeEventMask(0xA5000001)), 0xA5000001u);
  EXPECT_THROW(DecodeEventMask(Bytes{1, 0, 0}), ProtocolError);
}

}  // namespace
}  // namespace attendance::network
