// The queue of connections waiting to log in, oldest first.
#include "dataserver/server/prelogin_limit.h"

#include <algorithm>
#include <vector>

namespace dataserver {

PreLoginLimit::PreLoginLimit(size_t per_address, size_t overall)
    : per_address_(std::max<size_t>(per_address, 1)), overall_(std::max<size_t>(overall, 1)) {}

void PreLoginLimit::Arrived(uint64_t id, const std::string& address, std::function<void()> drop) {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    order_.push_back({id, address, std::move(drop)});
    by_id_[id] = std::prev(order_.end());
    const size_t count = ++per_address_count_[address];
    if (count > per_address_) {
      const auto oldest = OldestOf(address);
      dropped.push_back(std::move(oldest->drop));
      Forget(oldest);
    }
    while (order_.size() > overall_) {
      dropped.push_back(std::move(order_.front().drop));
      Forget(order_.begin());
    }
  }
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

PreLoginLimit::Order::iterator PreLoginLimit::OldestOf(const std::string& address) {
  for (auto it = order_.begin(); it != std::prev(order_.end()); ++it) {
    if (it->address == address) return it;
  }
  return order_.end();
}

void PreLoginLimit::Forget(Order::iterator entry) {
  const auto count = per_address_count_.find(entry->address);
  if (--count->second == 0) per_address_count_.erase(count);
  by_id_.erase(entry->id);
  order_.erase(entry);
}

}  // namespace dataserver
