// Counts a server's open connections: each holds a token, given back when the connection ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace server_support {

// Copies share one count.
class ConnectionCount {
 public:
  // Moves with its connection; outlives the counter safely.
  class Token {
   public:
    Token() = default;
    explicit Token(std::shared_ptr<std::atomic<size_t>> count) : count_(std::move(count)) {
      ++*count_;
    }
    ~Token() {
      if (count_) --*count_;
    }
    Token(Token&&) = default;
    Token& operator=(Token&&) = delete;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

   private:
    std::shared_ptr<std::atomic<size_t>> count_;
  };

  Token Open() { return Token(count_); }
  size_t Current() const { return *count_; }

 private:
  std::shared_ptr<std::atomic<size_t>> count_ = std::make_shared<std::atomic<size_t>>(0);
};

}  // namespace server_support
