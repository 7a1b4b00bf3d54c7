// MD5 written from RFC 1321, tuned for throughput on large files.
#include "upgrade/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/shared_read_file.h"

namespace upgrade {
namespace {

static_assert(std::endian::native == std::endian::little,
              "message words are loaded in the machine's byte order");

constexpr size_t kFileBlock = 8192;

// Message word k of a 64-byte block; memcpy lets the compiler fold it into an unaligned load.
inline uint32_t Word(const uint8_t* block, int k) {
  uint32_t word;
  std::memcpy(&word, block + 4 * k, sizeof word);
  return word;
}

// Each step's chain runs through b, the newest word. The forms below keep as few operations as
// possible behind b and add the word-plus-constant term first, while b is still being computed.

template <int S>
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x_plus_t) {
  a += x_plus_t;
  a += ((c ^ d) & b) ^ d;  // (b & c) | (~b & d) with two operations after b
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x_plus_t) {
  a += x_plus_t;
  a += ~d & c;  // (b & d) | (c & ~d): the two terms share no bits, so they may be added apart,
  a += d & b;   // the first one before b is known
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x_plus_t) {
  a += x_plus_t;
  a += (c ^ d) ^ b;
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x_plus_t) {
  a += x_plus_t;
  const uint32_t not_d = ~d;
  a += (b | not_d) ^ c;
  a = std::rotl(a, S) + b;
}

// Runs the compression function over `blocks` consecutive 64-byte blocks, in place.
void Compress(std::array<uint32_t, 4>& state, const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    StepF<7>(a, b, c, d, Word(p, 0) + 0xd76aa478);
    StepF<12>(d, a, b, c, Word(p, 1) + 0xe8c7b756);
    StepF<17>(c, d, a, b, Word(p, 2) + 0x242070db);
    StepF<22>(b, c, d, a, Word(p, 3) + 0xc1bdceee);
    StepF<7>(a, b, c, d, Word(p, 4) + 0xf57c0faf);
    StepF<12>(d, a, b, c, Word(p, 5) + 0x4787c62a);
    StepF<17>(c, d, a, b, Word(p, 6) + 0xa8304613);
    StepF<22>(b, c, d, a, Word(p, 7) + 0xfd469501);
    StepF<7>(a, b, c, d, Word(p, 8) + 0x698098d8);
    StepF<12>(d, a, b, c, Word(p, 9) + 0x8b44f7af);
    StepF<17>(c, d, a, b, Word(p, 10) + 0xffff5bb1);
    StepF<22>(b, c, d, a, Word(p, 11) + 0x895cd7be);
    StepF<7>(a, b, c, d, Word(p, 12) + 0x6b901122);
    StepF<12>(d, a, b, c, Word(p, 13) + 0xfd987193);
    StepF<17>(c, d, a, b, Word(p, 14) + 0xa679438e);
    StepF<22>(b, c, d, a, Word(p, 15) + 0x49b40821);
    StepG<5>(a, b, c, d, Word(p, 1) + 0xf61e2562);
    StepG<9>(d, a, b, c, Word(p, 6) + 0xc040b340);
    StepG<14>(c, d, a, b, Word(p, 11) + 0x265e5a51);
    StepG<20>(b, c, d, a, Word(p, 0) + 0xe9b6c7aa);
    StepG<5>(a, b, c, d, Word(p, 5) + 0xd62f105d);
    StepG<9>(d, a, b, c, Word(p, 10) + 0x02441453);
    StepG<14>(c, d, a, b, Word(p, 15) + 0xd8a1e681);
    StepG<20>(b, c, d, a, Word(p, 4) + 0xe7d3fbc8);
    StepG<5>(a, b, c, d, Word(p, 9) + 0x21e1cde6);
    StepG<9>(d, a, b, c, Word(p, 14) + 0xc33707d6);
    StepG<14>(c, d, a, b, Word(p, 3) + 0xf4d50d87);
    StepG<20>(b, c, d, a, Word(p, 8) + 0x455a14ed);
    StepG<5>(a, b, c, d, Word(p, 13) + 0xa9e3e905);
    StepG<9>(d, a, b, c, Word(p, 2) + 0xfcefa3f8);
    StepG<14>(c, d, a, b, Word(p, 7) + 0x676f02d9);
    StepG<20>(b, c, d, a, Word(p, 12) + 0x8d2a4c8a);
    StepH<4>(a, b, c, d, Word(p, 5) + 0xfffa3942);
    StepH<11>(d, a, b, c, Word(p, 8) + 0x8771f681);
    StepH<16>(c, d, a, b, Word(p, 11) + 0x6d9d6122);
    StepH<23>(b, c, d, a, Word(p, 14) + 0xfde5380c);
    StepH<4>(a, b, c, d, Word(p, 1) + 0xa4beea44);
    StepH<11>(d, a, b, c, Word(p, 4) + 0x4bdecfa9);
    StepH<16>(c, d, a, b, Word(p, 7) + 0xf6bb4b60);
    StepH<23>(b, c, d, a, Word(p, 10) + 0xbebfbc70);
    StepH<4>(a, b, c, d, Word(p, 13) + 0x289b7ec6);
    StepH<11>(d, a, b, c, Word(p, 0) + 0xeaa127fa);
    StepH<16>(c, d, a, b, Word(p, 3) + 0xd4ef3085);
    StepH<23>(b, c, d, a, Word(p, 6) + 0x04881d05);
    StepH<4>(a, b, c, d, Word(p, 9) + 0xd9d4d039);
    StepH<11>(d, a, b, c, Word(p, 12) + 0xe6db99e5);
    StepH<16>(c, d, a, b, Word(p, 15) + 0x1fa27cf8);
    StepH<23>(b, c, d, a, Word(p, 2) + 0xc4ac5665);
    StepI<6>(a, b, c, d, Word(p, 0) + 0xf4292244);
    StepI<10>(d, a, b, c, Word(p, 7) + 0x432aff97);
    StepI<15>(c, d, a, b, Word(p, 14) + 0xab9423a7);
    StepI<21>(b, c, d, a, Word(p, 5) + 0xfc93a039);
    StepI<6>(a, b, c, d, Word(p, 12) + 0x655b59c3);
    StepI<10>(d, a, b, c, Word(p, 3) + 0x8f0ccc92);
    StepI<15>(c, d, a, b, Word(p, 10) + 0xffeff47d);
    StepI<21>(b, c, d, a, Word(p, 1) + 0x85845dd1);
    StepI<6>(a, b, c, d, Word(p, 8) + 0x6fa87e4f);
    StepI<10>(d, a, b, c, Word(p, 15) + 0xfe2ce6e0);
    StepI<15>(c, d, a, b, Word(p, 6) + 0xa3014314);
    StepI<21>(b, c, d, a, Word(p, 13) + 0x4e0811a1);
    StepI<6>(a, b, c, d, Word(p, 4) + 0xf7537e82);
    StepI<10>(d, a, b, c, Word(p, 11) + 0xbd3af235);
    StepI<15>(c, d, a, b, Word(p, 2) + 0x2ad7d2bb);
    StepI<21>(b, c, d, a, Word(p, 9) + 0xeb86d391);
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

}  // namespace

void Md5::Reset() {
  state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  length_ = 0;
}

void Md5::Update(const void* data, size_t size) {
  if (size == 0) return;
  auto* p = static_cast<const uint8_t*>(data);
  const size_t used = length_ % 64;
  length_ += size;
  if (used != 0) {
    const size_t take = std::min(size, 64 - used);
    std::memcpy(pending_.data() + used, p, take);
    p += take;
    size -= take;
    if (used + take < 64) return;
    Compress(state_, pending_.data(), 1);
  }
  // Whole blocks straight from the caller's buffer; only the tail is kept.
  Compress(state_, p, size / 64);
  p += size / 64 * 64;
  std::memcpy(pending_.data(), p, size % 64);
}

Md5::Digest Md5::Final() {
  static constexpr uint8_t kPadding[64] = {0x80};
  const uint64_t bits = length_ * 8;
  const size_t used = length_ % 64;
  Update(kPadding, (used < 56 ? 56 : 120) - used);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(length, sizeof length);

  Digest digest;
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  Reset();
  return digest;
}

std::string ToHex(const Md5::Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

std::string DigestFileHex(const std::string& path) noexcept {
  try {
    const auto file = platform::SharedReadFile::Open(path);
    if (!file) return {};
    const auto size = file->Size();
    if (!size) return {};
    return DigestOpenFile(*file, *size);
  } catch (...) {
    return {};  // out of memory: the caller sees the same empty text as for any failure
  }
}

std::string DigestOpenFile(platform::SharedReadFile& file, uint64_t size) noexcept {
  try {
    Md5 md5;
    std::array<uint8_t, kFileBlock> block;
    for (uint64_t left = size; left > 0;) {
      const auto got =
          file.Read(block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
      // A short file (or a failed read) must not pass for a digest of fewer bytes.
      if (!got || *got == 0) return {};
      md5.Update(block.data(), *got);
      left -= *got;
    }
    return ToHex(md5.Final());
  } catch (...) {
    return {};
  }
}

}  // namespace upgrade
