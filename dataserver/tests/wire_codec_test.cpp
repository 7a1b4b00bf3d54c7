// Frame codec: round trips of every message, every bound, malformed frames.
#include <gtest/gtest.h>

#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/messages.h"

namespace dataserver {
namespace {

// Checks the wire codec from both sides: messages must survive encoding and decoding unchanged,
// and fields or payloads outside the rules must end in WireError. RoundTrip takes a message
// through EncodeFrame, ParsePayloadLength and DecodePayload, using Header as a view of the frame's
// leading bytes; that view borrows from the frame, which must outlive it. Payload and Join build
// bytes by hand, so the decoder can be given input that the encoder would refuse to produce. The
// last tests cover date-time text and the conversions and name comparison for values.
std::span<const uint8_t, kFrameHeaderBytes> Header(const std::vector<uint8_t>& frame) {
  return std::span<const uint8_t, kFrameHeaderBytes>(frame.data(), kFrameHeaderBytes);
}

// The length in the header counts the payload only, which is why the header size is added before
// comparing with the whole frame.
Message RoundTrip(const Message& m) {
  const auto frame = EncodeFrame(m);
  const size_t length = ParsePayloadLength(Header(frame));
  EXPECT_EQ(length + kFrameHeaderBytes, frame.size());
  return DecodePayload(std::span(frame).subspan(kFrameHeaderBytes));
}

// Bytes appended one by one: GCC 12 warns falsely about vector::insert at -O3.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) {
    for (uint8_t b : part) out.push_back(b);
  }
  return out;
}

// A payload with the given type byte and body, as a peer might send it.
std::vector<uint8_t> Payload(uint8_t type, const std::vector<uint8_t>& body, uint8_t version = 1) {
  // A payload starts with the version byte and then the type byte. The length header is left out
  // because DecodePayload takes the payload alone.
  return Join({{version, type}, body});
}

TEST(WireCodec, EveryMessageRoundTrips) {
  Challenge challenge;
  // Neighbouring nonce bytes differ, so a shifted or swapped byte would show up in the comparison.
  for (size_t i = 0; i < kNonceBytes; ++i) challenge.nonce[i] = static_cast<uint8_t>(i * 7);
  challenge.password_required = true;
  Login login;
  login.proof.fill(0xAB);
  const DateTime punch{2012, 6, 5, 7, 58, 13, 0};
  // Holds every value type. The empty text and the null must stay distinct, and -9007199254740993
  // is -(2^53 + 1), which a double cannot hold, so it would change if integers passed through one.
  const std::vector<Param> params = {
      {"@saveclass", int64_t{0}},          {"@CDA002", punch},
      {"@Cardno", std::string("10025")},   {"@CDA006", std::string()},
      {"@none", std::monostate{}},         {"@ratio", 2.5},
      {"@big", int64_t{-9007199254740993}}};
  ResultSet rs;
  rs.columns = {"MAC001", "MAC012_Name"};
  rs.rows = {{int64_t{1}, std::string("RS232/RS485")}, {std::monostate{}, std::string("考勤")}};
  const Message cases[] = {
      challenge,
      login,
      LoginAccepted{},
      LoginAccepted{kDefaultWindow},
      SqlRequest{true, "Select 1 ", {}},
      SqlRequest{false, "Insert into SYSLOG(LOG002) Values(:LOG002)", params},
      DescribeProcedure{"saveTIMCDA"},
      CallProcedure{"saveTIMCDA", params},
      rs,
      ResultSet{},
      RowsAffected{-1},
      ProcedureParams{{{"@okdata", ParamType::kText, ParamDirection::kInOut},
                       {"@CDA002", ParamType::kDateTime, ParamDirection::kIn},
                       {"@n", ParamType::kInteger, ParamDirection::kOut}}},
      ProcedureOutputs{{{"@okdata", std::string("1")}, {"@errorcode", std::string()}}},
      ErrorReply{kErrorPasswordRejected, "password rejected"},
  };
  for (const Message& m : cases) {
    // The index tells which message type failed; the cases sharing a type share the trace.
    SCOPED_TRACE(m.index());
    EXPECT_EQ(RoundTrip(m), m);
  }
}

// A version-1 peer knows no window: its frames carry none, and it reads one request at a time.
TEST(WireCodec, FramesOfEachVersion) {
  // The window sent and the one read differ only in the first case: 64 sent in a version-1 frame
  // is read as 1, since that frame has no room for it.
  const struct {
    uint8_t version;
    LoginAccepted sent;
    uint16_t window_read;
  } cases[] = {
      {1, LoginAccepted{64}, 1},
      {2, LoginAccepted{64}, 64},
      {2, LoginAccepted{1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.version});
    const auto frame = EncodeFrame(c.sent, c.version);
    EXPECT_EQ(frame[kFrameHeaderBytes], c.version);
    uint8_t version = 0;
    // The version is reported through the optional pointer, taken from the first payload byte
    // checked just above.
    const Message m = DecodePayload(std::span(frame).subspan(kFrameHeaderBytes), &version);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(std::get<LoginAccepted>(m).window, c.window_read);
  }
  // Header plus two bytes: version and type, with no body at all.
  EXPECT_EQ(EncodeFrame(LoginAccepted{64}, 1).size(), kFrameHeaderBytes + 2);
}

TEST(WireCodec, EncodingRefusesFieldsOverTheirBound) {
  // The oversized fields here are one past their limit, so a check that is off by one would let
  // them through.
  const std::string long_name(kMaxNameBytes + 1, 'n');
  std::vector<Param> too_many(kMaxParameters + 1, Param{"@p", int64_t{1}});
  ResultSet too_wide;
  too_wide.columns.assign(kMaxColumns + 1, "c");
  // Two columns but a row of one value: each row must be as wide as the column list.
  ResultSet ragged;
  ragged.columns = {"a", "b"};
  ragged.rows = {{int64_t{1}}};
  ResultSet too_big;  // many rows of large texts: more than one frame holds
  too_big.columns = {"t"};
  // Each text is exactly at its own limit and passes alone. The row count is the payload limit
  // divided by the text limit, plus one, so only the total is too large.
  too_big.rows.assign(kMaxPayloadBytes / kMaxTextBytes + 1, {std::string(kMaxTextBytes, 'x')});
  const Message cases[] = {
      SqlRequest{true, std::string(kMaxSqlBytes + 1, ' '), {}},
      DescribeProcedure{long_name},
      CallProcedure{"p", {{long_name, int64_t{1}}}},
      CallProcedure{"p", too_many},
      CallProcedure{"p", {{"@t", std::string(kMaxTextBytes + 1, 'x')}}},
      CallProcedure{"p", {{"@d", DateTime{2023, 2, 29, 0, 0, 0, 0}}}},
      too_wide,
      ragged,
      too_big,
      ErrorReply{1, std::string(kMaxMessageBytes + 1, 'e')},
  };
  for (const Message& m : cases) {
    SCOPED_TRACE(m.index());
    EXPECT_THROW(EncodeFrame(m), WireError);
  }
}

// Counterpart of the test above: limits are inclusive, so a field of exactly the maximum size must
// pass both encoder and decoder.
TEST(WireCodec, FieldsAtTheirBoundPass) {
  const Message cases[] = {
      SqlRequest{true, std::string(kMaxSqlBytes, ' '), {}},
      DescribeProcedure{std::string(kMaxNameBytes, 'n')},
      CallProcedure{"p", std::vector<Param>(kMaxParameters, Param{"@p", int64_t{1}})},
      CallProcedure{"p", {{"@t", std::string(kMaxTextBytes, 'x')}}},
  };
  for (const Message& m : cases) EXPECT_EQ(RoundTrip(m), m);
}

TEST(WireCodec, HeaderLengthIsBounded) {
  struct Case {
    std::array<uint8_t, 4> header;
    bool ok;
  };
  // The smallest length accepted is 2, for the version and type bytes. The case just over the
  // maximum raises the last byte alone, with no carry, so it depends on the low byte of the limit
  // being below 0xFF.
  const uint32_t max = kMaxPayloadBytes;
  const Case cases[] = {
      {{0, 0, 0, 0}, false},
      {{0, 0, 0, 1}, false},
      {{0, 0, 0, 2}, true},
      {{uint8_t(max >> 24), uint8_t(max >> 16), uint8_t(max >> 8), uint8_t(max)}, true},
      {{uint8_t(max >> 24), uint8_t(max >> 16), uint8_t(max >> 8), uint8_t(max + 1)}, false},
      {{0xFF, 0xFF, 0xFF, 0xFF}, false},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(ParsePayloadLength(c.header));
    } else {
      EXPECT_THROW(ParsePayloadLength(c.header), WireError);
    }
  }
}

TEST(WireCodec, MalformedPayloadsAreRefused) {
  const auto text = [](std::string_view s) {
    // Only the last of the four length bytes is filled in, so this helper is for texts of up to
    // 255 bytes.
    return Join({{0, 0, 0, static_cast<uint8_t>(s.size())}, {s.begin(), s.end()}});
  };
  auto describe_with = [&](std::string_view name) { return Payload(6, text(name)); };
  // The part before the extra zero is a valid payload, so only the surplus byte can cause the
  // refusal.
  const auto trailing = Join({describe_with("p"), {0}});
  // The UTF-8 cases fail for different reasons: C3 28 lacks a continuation byte, C0 AF is a long
  // form of '/', ED A0 80 encodes U+D800, and E4 B8 is a three-byte character cut short. In the
  // date case 07 E7 is 2023, followed by month 2 and day 30. The row count of FF FF FF FF comes
  // with almost no data behind it, so it must be refused, not believed.
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"empty", {}},
      {"version only", {1}},
      {"version 0", Payload(6, text("p"), 0)},
      {"version after the newest", Payload(6, text("p"), kProtocolVersion + 1)},
      {"window of none", Payload(3, {0, 0}, 2)},
      {"window on a version-1 login", Payload(3, {0, 64}, 1)},
      {"unknown type 0", Payload(0, {})},
      {"unknown type 13", Payload(13, {})},
      {"truncated length", Payload(6, {0, 0})},
      {"length past end", Payload(6, {0, 0, 0, 9, 'a'})},
      {"trailing bytes", trailing},
      {"invalid UTF-8", describe_with("\xC3\x28")},
      {"overlong UTF-8", describe_with("\xC0\xAF")},
      {"surrogate in UTF-8", describe_with("\xED\xA0\x80")},
      {"cut UTF-8", describe_with("\xE4\xB8")},
      {"name over bound", Payload(6, {0, 0, 1, 0})},
      {"unknown value tag", Payload(7, Join({text("p"), {0, 1}, text("@x"), {9}}))},
      {"impossible date",
       Payload(7, Join({text("p"), {0, 1}, text("@x"), {4, 0x07, 0xE7, 2, 30, 0, 0, 0, 0, 0}}))},
      {"too many params", Payload(7, Join({text("p"), {0x01, 0x01}}))},
      {"rows beyond the frame", Payload(8, {0, 1, 0, 0, 0, 1, 'c', 0xFF, 0xFF, 0xFF, 0xFF, 0})},
      {"rows without columns", Payload(8, {0, 0, 0, 0, 0, 1})},
      {"bad param direction", Payload(10, {0, 1, 0, 0, 0, 1, 'p', 1, 4})},
      {"bad password flag", Payload(1, std::vector<uint8_t>(kNonceBytes + 1, 2))},
      {"short nonce", Payload(1, std::vector<uint8_t>(kNonceBytes - 1, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(DecodePayload(c.payload), WireError);
  }
}

TEST(DateTimeText, ParsesAndFormats) {
  // Seconds, or the whole time, may be left out and count as zero, and T may replace the space.
  // Fields need their leading zeros, a dot needs digits after it, and the entire text must be used
  // up.
  const struct {
    const char* text;
    std::optional<DateTime> expected;
  } cases[] = {
      {"2012-06-05 07:58:13", DateTime{2012, 6, 5, 7, 58, 13, 0}},
      {"2012-06-05T07:58:13.250", DateTime{2012, 6, 5, 7, 58, 13, 250}},
      {"2012-06-05 07:58", DateTime{2012, 6, 5, 7, 58, 0, 0}},
      {"2012-06-05", DateTime{2012, 6, 5, 0, 0, 0, 0}},
      {"2024-02-29 00:00:00", DateTime{2024, 2, 29, 0, 0, 0, 0}},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2012-13-01", std::nullopt},
      {"2012-06-05 24:00:00", std::nullopt},
      {"2012-06-05 07:58:13.", std::nullopt},
      {"2012-6-5", std::nullopt},
      {"", std::nullopt},
      {"2012-06-05 07:58:13x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTime::Parse(c.text), c.expected);
  }
  // The fraction is written only when it is not zero, and then padded to three digits: 5 ms
  // becomes .005.
  EXPECT_EQ(DateTime({2012, 6, 5, 7, 58, 13, 0}).ToText(), "2012-06-05 07:58:13");
  EXPECT_EQ(DateTime({2012, 6, 5, 7, 58, 13, 5}).ToText(), "2012-06-05 07:58:13.005");
}

TEST(ValueConversions, TextIntegerAndNames) {
  EXPECT_EQ(ValueToText(Value{int64_t{42}}), "42");
  // Null becomes an empty text but has no integer value, and an empty text has none either, so
  // neither is mistaken for 0.
  EXPECT_EQ(ValueToText(Value{}), "");
  EXPECT_EQ(ValueToInteger(Value{std::string("11040")}), 11040);
  EXPECT_EQ(ValueToInteger(Value{std::string("12a")}), std::nullopt);
  EXPECT_EQ(ValueToInteger(Value{std::string("")}), std::nullopt);
  EXPECT_EQ(ValueToInteger(Value{}), std::nullopt);
  // Names match without regard to case or to a leading @ or colon, but in full: @ok is not taken
  // for @okdata.
  EXPECT_TRUE(SameName("@okData", "OKDATA"));
  EXPECT_TRUE(SameName(":LOG002", "@log002"));
  EXPECT_FALSE(SameName("@ok", "@okdata"));
}

}  // namespace
}  // namespace dataserver
