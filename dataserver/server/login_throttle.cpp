// The failure records behind the login back-off.
#include "dataserver/server/login_throttle.h"

#include <algorithm>
#include <vector>

namespace dataserver {

LoginThrottle::LoginThrottle(int free_failures, Clock::duration pause, Clock::duration max_wait,
                             Clock::duration forget, Clock::duration shared_pause)
    : free_failures_(free_failures),
      pause_(pause),
      max_wait_(max_wait),
      forget_(forget),
      shared_pause_(shared_pause) {}

// With the default settings and five failures on record, attempts arriving at the same moment wait
// 0, 1, 2, 3, 4 and 5 seconds if the shared schedule is free; the next would wait 6 and is
// refused.
std::optional<LoginThrottle::Clock::duration> LoginThrottle::Admit(const std::string& address,
                                                                   Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = records_.find(address);
  if (found == records_.end()) return Clock::duration::zero();
  Record& record = found->second;
  if (now - record.last_failure >= forget_) {
    records_.erase(found);
    return Clock::duration::zero();
  }
  const bool held = record.failures >= free_failures_;
  const Clock::time_point turn = std::max({now, shared_turn_, held ? record.next_turn : now});
  // Refused before either schedule moves, so refused attempts do not push later turns further
  // away.
  if (turn - now > max_wait_) return std::nullopt;
  shared_turn_ = turn + shared_pause_;
  if (held) record.next_turn = turn + pause_;
  return turn - now;
}

void LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Only a new address makes the table grow, so a known one never triggers pruning.
  if (records_.size() >= kMaxRecords && !records_.contains(address)) Prune(now);
  Record& record = records_[address];
  ++record.failures;
  record.last_failure = now;
}

void LoginThrottle::Succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  // Clears the address's failures; the shared schedule keeps its turns.
  records_.erase(address);
}

void LoginThrottle::Prune(Clock::time_point now) {
  std::erase_if(records_,
                [&](const auto& entry) { return now - entry.second.last_failure >= forget_; });
  if (records_.size() < kMaxRecords) return;
  std::vector<decltype(records_)::iterator> entries;
  entries.reserve(records_.size());
  for (auto it = records_.begin(); it != records_.end(); ++it) entries.push_back(it);
  // At least kMaxRecords entries remain here, so the cut at 4096 / 8 = 512 is within range.
  // nth_element puts the 512 oldest first without a full sort.
  const auto cut = entries.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 8);
  std::nth_element(entries.begin(), cut, entries.end(), [](const auto& a, const auto& b) {
    return a->second.last_failure < b->second.last_failure;
  });
  // Erasing from an unordered_map leaves iterators to other entries valid.
  for (auto it = entries.begin(); it != cut; ++it) records_.erase(*it);
}

}  // namespace dataserver
