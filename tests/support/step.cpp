// Step: one flushed line per step, timed from the first.
#include "tests/support/step.h"

#include <chrono>
#include <cstdio>

namespace test_support {

void Step(const std::string& what) {
  static const auto start = std::chrono::steady_clock::now();
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("[step %lld] %s\n", static_cast<long long>(since.count()), what.c_str());
  std::fflush(stdout);
}

}  // namespace test_support
