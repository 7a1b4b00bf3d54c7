// The failure records behind the login back-off.
#include "dataserver/server/login_throttle.h"

#include <algorithm>

namespace dataserver {
namespace {

// Addresses remembered at most; beyond it the oldest records would go, then all.
constexpr size_t kMaxRecords = 4096;

}  // namespace

LoginThrottle::LoginThrottle(int free_failures, Clock::duration pause, Clock::duration max_wait,
                             Clock::duration forget)
    : free_failures_(free_failures), pause_(pause), max_wait_(max_wait), forget_(forget) {}

std::optional<LoginThrottle::Clock::duration> LoginThrottle::Admit(const std::string& address,
                                                                   Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = records_.find(address);
  if (found == records_.end()) return Clock::duration::zero();
  Record& record = found->second;
  // Counted from the last failure, so each new failure restarts the period.
  if (now - record.last_failure >= forget_) {
    records_.erase(found);
    return Clock::duration::zero();
  }
  if (record.failures < free_failures_) return Clock::duration::zero();
  // With a pause of 1 s and max_wait of 5 s, attempts made together wait 0, 1, 2, 3, 4 and 5 s;
  // the seventh would wait 6 s and is refused. A refusal leaves next_turn alone, so it does not
  // push later turns back.
  const Clock::time_point turn = std::max(now, record.next_turn);
  if (turn - now > max_wait_) return std::nullopt;
  record.next_turn = turn + pause_;
  return turn - now;
}

void LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Only a new address grows the table, so a known one never triggers pruning.
  if (records_.size() >= kMaxRecords && !records_.contains(address)) Prune(now);
  Record& record = records_[address];
  ++record.failures;
  record.last_failure = now;
}

void LoginThrottle::Succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  // The next turn goes with the count: the address starts afresh.
  records_.erase(address);
}

// Call with mutex_ held; it is not recursive, so locking again here would deadlock.
void LoginThrottle::Prune(Clock::time_point now) {
  std::erase_if(records_,
                [&](const auto& entry) { return now - entry.second.last_failure >= forget_; });
  if (records_.size() >= kMaxRecords) records_.clear();
}

}  // namespace dataserver
