// Back-off after failed logins: a guesser gets one try a second per address, and all guessers
// together a few tries a second, then none.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace dataserver {

// Safe from any thread.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // Addresses remembered at most; beyond it the oldest records go, an eighth at a time.
  static constexpr size_t kMaxRecords = 4096;

  // A few failures pass freely (a mistyped password); after them each attempt from the address
  // takes the next free turn, `pause` after the one before, and waits for it. When the next turn
  // is further off than `max_wait` the attempt is refused at once. Failures are forgotten after
  // `forget` without one. Attempts from every address that has failed share one more schedule,
  // `shared_pause` apart, so guesses spread over many addresses are bounded too; an address
  // that never failed is not held by it.
  explicit LoginThrottle(int free_failures = 5, Clock::duration pause = std::chrono::seconds(1),
                         Clock::duration max_wait = std::chrono::seconds(5),
                         Clock::duration forget = std::chrono::minutes(10),
                         Clock::duration shared_pause = std::chrono::milliseconds(50));

  // How long the attempt must wait before its password is checked; nullopt: refused now.
  std::optional<Clock::duration> Admit(const std::string& address, Clock::time_point now);
  void Failed(const std::string& address, Clock::time_point now);
  void Succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point last_failure;
    Clock::time_point next_turn;
  };
  // Keeps the table small when many addresses fail: the forgotten ones go, then the ones that
  // failed longest ago.
  void Prune(Clock::time_point now);

  const int free_failures_;
  const Clock::duration pause_, max_wait_, forget_, shared_pause_;
  Clock::time_point shared_turn_{};
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace dataserver
