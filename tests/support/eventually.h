// Polling for a state another thread or process reaches in its own time, bounded by a limit.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Whether `condition` became true within `limit`, checked every 10 ms (often enough to see a
// short-lived state, such as a button disabled while a step runs).
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The same with the limit in milliseconds, as the Win32 waits beside it count.
template <typename Condition>
bool Eventually(Condition condition, unsigned long milliseconds) {
  return Eventually(condition, std::chrono::milliseconds(milliseconds));
}

}  // namespace test_support
