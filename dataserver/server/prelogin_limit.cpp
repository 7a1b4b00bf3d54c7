// The queue of connections waiting to log in, oldest first.
#include "dataserver/server/prelogin_limit.h"

#include <algorithm>
#include <vector>

namespace dataserver {

// A limit of 0 is raised to 1, so the newest arrival always has a place.
PreLoginLimit::PreLoginLimit(size_t per_address, size_t overall)
    : per_address_(std::max<size_t>(per_address, 1)), overall_(std::max<size_t>(overall, 1)) {}

void PreLoginLimit::Arrived(uint64_t id, const std::string& address, std::function<void()> drop) {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    order_.push_back({id, address, std::move(drop)});
    by_id_[id] = std::prev(order_.end());
    const size_t count = ++per_address_count_[address];
    // Each arrival adds one entry, so removing one restores the limit. A count above it means at
    // least two, so an older one exists to be found.
    if (count > per_address_) {
      const auto oldest = OldestOf(address);
      dropped.push_back(std::move(oldest->drop));
      Forget(oldest);
    }
    while (order_.size() > overall_) {
      const auto victim = OldestOfBusiest();
      dropped.push_back(std::move(victim->drop));
      Forget(victim);
    }
  }
  // Run after the lock is released: a callback that led to Left would otherwise lock the same
  // mutex twice.
  for (auto& d : dropped) d();
}

void PreLoginLimit::Left(uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = by_id_.find(id);
  if (found != by_id_.end()) Forget(found->second);
}

size_t PreLoginLimit::Waiting() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

// Needs a non-empty queue. The last entry, the newest, is never considered; end() means no older
// one matched.
PreLoginLimit::Order::iterator PreLoginLimit::OldestOf(const std::string& address) {
  for (auto it = order_.begin(); it != std::prev(order_.end()); ++it) {
    if (it->address == address) return it;
  }
  return order_.end();
}

// With two waiting from one address and one from another, the older of the two goes, even if the
// single one came first.
PreLoginLimit::Order::iterator PreLoginLimit::OldestOfBusiest() {
  const std::string* busiest = nullptr;
  size_t most = 0;
  for (const auto& [address, count] : per_address_count_) {
    if (count > most) {
      most = count;
      busiest = &address;
    }
  }
  // One each: the oldest of all, which is not the newest as more than one wait.
  return most > 1 ? OldestOf(*busiest) : order_.begin();
}

// The caller holds the mutex. The list entry goes last because its address and id are read first.
void PreLoginLimit::Forget(Order::iterator entry) {
  const auto count = per_address_count_.find(entry->address);
  if (--count->second == 0) per_address_count_.erase(count);
  by_id_.erase(entry->id);
  order_.erase(entry);
}

}  // namespace dataserver
