// MD5 (RFC 1321): an incremental digest context and the digest text of a local file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class SharedReadFile;
}

namespace upgrade {

class Md5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  Md5() { Reset(); }

  // Starts a fresh message.
  void Reset();
  void Update(const void* data, size_t size);
  // Pads, returns the digest and starts a fresh message, so the context can be reused.
  Digest Final();

 private:
  std::array<uint32_t, 4> state_;
  uint64_t length_;  // bytes fed so far
  std::array<uint8_t, 64> pending_;
};

// 32 lowercase hexadecimal digits, the digest bytes in order.
std::string ToHex(const Md5::Digest& digest);

// The MD5 of the bytes of the file at `path` (UTF-8) as lowercase hex; empty when the file cannot
// be opened (missing, a folder, held open for writing), its size cannot be read, or a read fails.
std::string DigestFileHex(const std::string& path) noexcept;

// The same for a file already open whose size was read as `size`, from its current position; empty
// when a read fails or the file ends early.
std::string DigestOpenFile(platform::SharedReadFile& file, uint64_t size) noexcept;

}  // namespace upgrade
