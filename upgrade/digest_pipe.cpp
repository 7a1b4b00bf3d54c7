// DigestPipe: a ring of buffers between the receiving thread and the hashing thread.
#include "upgrade/digest_pipe.h"

namespace upgrade {

// thread_ is declared last, so the mutex, slots and digest exist before HashQueued first runs.
DigestPipe::DigestPipe() : thread_([this] { HashQueued(); }) {}

DigestPipe::~DigestPipe() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::span<char> DigestPipe::Buffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < kBuffers; });
  // next_fill_ moves only in Submit, so a second call before it returns the same buffer.
  return slots_[next_fill_].bytes;
}

void DigestPipe::Submit(size_t count) {
  {
    std::lock_guard lock(mutex_);
    slots_[next_fill_].count = count;
    next_fill_ = (next_fill_ + 1) % kBuffers;
    ++queued_;
  }
  changed_.notify_all();
}

Md5::Digest DigestPipe::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0; });
  return md5_.Final();
}

void DigestPipe::HashQueued() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (stopping_) return;
    const Slot& slot = slots_[next_hash_];
    // Hashing runs unlocked so the producer can fill other slots; this slot still counts in
    // queued_, which keeps Buffer from handing it out and Finish from reading md5_ midway.
    lock.unlock();
    md5_.Update(slot.bytes.data(), slot.count);
    lock.lock();
    next_hash_ = (next_hash_ + 1) % kBuffers;
    --queued_;
    changed_.notify_all();
  }
}

}  // namespace upgrade
