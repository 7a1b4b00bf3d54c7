// Big-endian encoding of integers, texts and typed values, with every length checked.
#include "dataserver/wire/byte_codec.h"

#include <bit>
#include <cstring>

#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Turns integers, texts and typed values into bytes, highest byte first, and reads them back.
// Wider integers are built from narrower ones in both directions, and a typed value is one of
// these tag bytes followed by its data. Writer and reader share the tags, so changing a number
// changes the wire format. Every read goes through Take, which throws WireError before it would
// pass the end of the data.
enum ValueTag : uint8_t { kNull = 0, kInteger = 1, kReal = 2, kText = 3, kDateTime = 4 };

}  // namespace

void ByteWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v >> 8));
  U8(static_cast<uint8_t>(v));
}

void ByteWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v >> 16));
  U16(static_cast<uint16_t>(v));
}

void ByteWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v >> 32));
  U32(static_cast<uint32_t>(v));
}

void ByteWriter::Text(std::string_view text, size_t max_bytes) {
  // Checked before the length goes out, so a refused text adds nothing. The limit counts bytes,
  // not characters.
  if (text.size() > max_bytes) throw WireError("text field exceeds its limit");
  U32(static_cast<uint32_t>(text.size()));
  Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void ByteWriter::WriteValue(const Value& value) {
  struct Visitor {
    ByteWriter& w;
    void operator()(std::monostate) const { w.U8(kNull); }
    void operator()(int64_t i) const {
      w.U8(kInteger);
      // The cast keeps the two's complement bits: -1 goes out as eight FF bytes, and the reader's
      // cast restores it.
      w.U64(static_cast<uint64_t>(i));
    }
    void operator()(double d) const {
      w.U8(kReal);
      // Sends the bit pattern itself, so the reader gets exactly the same double with no rounding.
      w.U64(std::bit_cast<uint64_t>(d));
    }
    void operator()(const std::string& s) const {
      w.U8(kText);
      w.Text(s, kMaxTextBytes);
    }
    void operator()(const DateTime& t) const {
      // Must come before the casts below, which would silently cut off out-of-range fields.
      if (!t.IsValid()) throw WireError("invalid date-time value");
      w.U8(kDateTime);
      w.U16(static_cast<uint16_t>(t.year));
      w.U8(static_cast<uint8_t>(t.month));
      w.U8(static_cast<uint8_t>(t.day));
      w.U8(static_cast<uint8_t>(t.hour));
      w.U8(static_cast<uint8_t>(t.minute));
      w.U8(static_cast<uint8_t>(t.second));
      w.U16(static_cast<uint16_t>(t.millisecond));
    }
  };
  std::visit(Visitor{*this}, value);
}

std::span<const uint8_t> ByteReader::Take(size_t count) {
  // Comparing with what remains, instead of adding count to the position, cannot overflow. The
  // position moves only after the check.
  if (count > remaining()) throw WireError("frame ends inside a field");
  auto part = data_.subspan(pos_, count);
  pos_ += count;
  return part;
}

uint8_t ByteReader::U8() {
  return Take(1)[0];
}

uint16_t ByteReader::U16() {
  const auto b = Take(2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t ByteReader::U32() {
  // The high half needs a statement of its own: C++ does not fix which operand of | is evaluated
  // first, so two reads in one expression could be swapped.
  const uint32_t high = U16();
  return high << 16 | U16();
}

uint64_t ByteReader::U64() {
  const uint64_t high = U32();
  return high << 32 | U32();
}

std::span<const uint8_t> ByteReader::Bytes(size_t count) {
  return Take(count);
}

std::string ByteReader::Text(size_t max_bytes) {
  const uint32_t size = U32();
  // A huge announced length is refused here or in Take, before any memory is allocated for it.
  if (size > max_bytes) throw WireError("text field exceeds its limit");
  const auto bytes = Take(size);
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!IsValidUtf8(text)) throw WireError("text field is not UTF-8");
  return text;
}

size_t ByteReader::Count16(size_t max) {
  const size_t count = U16();
  if (count > max) throw WireError("count field exceeds its limit");
  return count;
}

Value ByteReader::ReadValue() {
  switch (U8()) {
    case kNull:
      return std::monostate{};
    case kInteger:
      return static_cast<int64_t>(U64());
    case kReal:
      return std::bit_cast<double>(U64());
    case kText:
      return Text(kMaxTextBytes);
    case kDateTime: {
      DateTime t;
      // One statement per field keeps the reads in the order WriteValue uses.
      t.year = U16();
      t.month = U8();
      t.day = U8();
      t.hour = U8();
      t.minute = U8();
      t.second = U8();
      t.millisecond = U16();
      if (!t.IsValid()) throw WireError("invalid date-time value");
      return t;
    }
    default:
      throw WireError("unknown value type");
  }
}

// Call after the last field of a message, so that surplus bytes are refused instead of ignored.
void ByteReader::ExpectEnd() const {
  if (remaining() != 0) throw WireError("trailing bytes after the message");
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Eight ASCII bytes at once: names, numbers and dates are nothing else.
    if (uint64_t chunk = 0; i + sizeof chunk <= text.size()) {
      // memcpy allows any alignment. The mask tests the top bit of each byte, so byte order does
      // not matter; one non-ASCII byte sends the chunk to the slower path below.
      std::memcpy(&chunk, text.data() + i, sizeof chunk);
      if ((chunk & 0x8080808080808080u) == 0) {
        i += sizeof chunk;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only codes past
    // U+10FFFF, so both fall through to the refusal.
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the character's last byte. For E4 B8 alone it is 2 with a size of
    // 2, so the character is cut short.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = code << 6 | (cc & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Catches what the lead byte cannot show: E0 80 AF gives 0x2F, below the three-byte minimum of
    // 0x800, and ED A0 80 gives the surrogate 0xD800.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace dataserver
