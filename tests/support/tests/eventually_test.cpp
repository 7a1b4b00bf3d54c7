// Eventually: true as soon as the condition holds, false no sooner than its limit.
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

namespace test_support {
namespace {

using namespace std::chrono_literals;

TEST(Eventually, SeesAConditionThatBecomesTrue) {
  int checks = 0;
  EXPECT_TRUE(Eventually([&] { return ++checks == 3; }, 10s));
  EXPECT_EQ(checks, 3);
  EXPECT_TRUE(Eventually([] { return true; }, 0ms));
}

TEST(Eventually, GivesUpAfterItsLimit) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Eventually([] { return false; }, 200ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(Eventually([] { return false; }, 50ul)) << "a limit in milliseconds";
}

}  // namespace
}  // namespace test_support
