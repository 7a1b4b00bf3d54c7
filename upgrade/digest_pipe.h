// DigestPipe: MD5 of a stream computed on a thread of its own, so the bytes of a transfer are
// hashed while the next ones are being received.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "upgrade/md5.h"

namespace upgrade {

class DigestPipe {
 public:
  // Bytes of one buffer; memory stays at kBuffers times this, whatever the stream's length.
  static constexpr size_t kBufferSize = 256 << 10;

  DigestPipe();
  // Stops the thread; bytes still queued are dropped.
  ~DigestPipe();
  DigestPipe(const DigestPipe&) = delete;
  DigestPipe& operator=(const DigestPipe&) = delete;

  // The buffer to fill next; waits while every buffer is still queued for hashing.
  std::span<char> Buffer();
  // Queues the first `count` bytes of the buffer from Buffer().
  void Submit(size_t count);
  // Waits until everything queued is hashed and returns the digest of all bytes submitted since
  // the last Finish (or construction); the next byte starts a fresh stream.
  Md5::Digest Finish();

 private:
  static constexpr size_t kBuffers = 4;
  struct Slot {
    std::vector<char> bytes = std::vector<char>(kBufferSize);
    size_t count = 0;
  };

  void HashQueued();

  std::array<Slot, kBuffers> slots_;
  // Slots are filled and hashed in ring order: the producer's next slot is free while fewer than
  // kBuffers are queued.
  size_t next_fill_ = 0;
  size_t next_hash_ = 0;
  size_t queued_ = 0;  // submitted and not yet hashed, the one being hashed included
  bool stopping_ = false;
  Md5 md5_;  // touched by the hashing thread only while something is queued
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace upgrade
