// Bounds on connections that have not logged in yet, per address and overall: at a bound the
// oldest of them makes room, so a flood of silent connections never keeps a client out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dataserver {

// Safe from any thread.
class PreLoginLimit {
 public:
  PreLoginLimit(size_t per_address, size_t overall);

  // Notes a new connection not yet logged in. When its address then holds more than its bound,
  // the address's oldest such connection is dropped; when the server does, the oldest of the
  // address holding the most, so a flood from a few addresses never crowds out a lone client.
  // `drop` of the one dropped is called, outside the lock. The newest is never dropped.
  void Arrived(uint64_t id, const std::string& address, std::function<void()> drop);
  // The connection logged in or ended: it no longer counts. Unknown ids are ignored.
  void Left(uint64_t id);

  size_t Waiting() const;

 private:
  struct Entry {
    uint64_t id;
    std::string address;
    std::function<void()> drop;
  };
  using Order = std::list<Entry>;
  // The oldest entry of `address` other than the newest; end() when none.
  Order::iterator OldestOf(const std::string& address);
  // The oldest entry of the address with the most entries, or the oldest of all when each has
  // one; never the newest while more than one wait.
  Order::iterator OldestOfBusiest();
  void Forget(Order::iterator entry);

  const size_t per_address_, overall_;
  mutable std::mutex mutex_;
  Order order_;  // oldest first
  std::unordered_map<uint64_t, Order::iterator> by_id_;
  std::unordered_map<std::string, size_t> per_address_count_;
};

}  // namespace dataserver
