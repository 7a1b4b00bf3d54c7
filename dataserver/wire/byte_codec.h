// Big-endian writer and bounds-checked reader for frame bodies.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/wire/value.h"

namespace dataserver {

// Raised for every malformed or oversize frame or field.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // u32 length, then the bytes; throws WireError when longer than `max_bytes`.
  void Text(std::string_view text, size_t max_bytes);
  void WriteValue(const Value& value);
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  std::span<const uint8_t> Bytes(size_t count);
  // A u32-prefixed UTF-8 text of at most `max_bytes`.
  std::string Text(size_t max_bytes);
  Value ReadValue();
  // A count field that must not exceed `max`.
  size_t Count16(size_t max);
  // Throws unless every byte was read: trailing bytes mean a malformed frame.
  void ExpectEnd() const;
  size_t remaining() const { return data_.size() - pos_; }

 private:
  std::span<const uint8_t> Take(size_t count);
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace dataserver
