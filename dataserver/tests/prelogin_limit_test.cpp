// The bounds on connections not logged in: which one makes room, per address and overall.
#include "dataserver/server/prelogin_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace dataserver {
namespace {

// Feeds PreLoginLimit numbered arrivals and records which ids it drops. The fixture allows two
// waiting connections per address and four overall; each arrival hands over a callback that
// appends its id to one list, so the tests check the order of drops as well as the choice.
// Waiting() confirms how many remain counted.
class PreLoginLimitTest : public ::testing::Test {
 protected:
  void Arrive(uint64_t id, const std::string& address) {
    limit_.Arrived(id, address, [this, id] { dropped_.push_back(id); });
  }

  PreLoginLimit limit_{2, 4};
  std::vector<uint64_t> dropped_;
};

TEST_F(PreLoginLimitTest, TheOldestOfAnAddressMakesRoomForItsNewest) {
  Arrive(1, "a");
  Arrive(2, "b");
  Arrive(3, "a");
  EXPECT_TRUE(dropped_.empty());
  Arrive(4, "a");
  EXPECT_EQ(dropped_, std::vector<uint64_t>{1});
  EXPECT_EQ(limit_.Waiting(), 3u);
}

TEST_F(PreLoginLimitTest, TheOldestOfAllMakesRoomAtTheOverallBound) {
  for (uint64_t id = 1; id <= 4; ++id) Arrive(id, "addr" + std::to_string(id));
  Arrive(5, "addr5");
  Arrive(6, "addr6");
  EXPECT_EQ(dropped_, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(limit_.Waiting(), 4u);
}

TEST_F(PreLoginLimitTest, AtTheOverallBoundTheBusiestAddressMakesRoom) {
  Arrive(1, "lone");
  Arrive(2, "flood");
  Arrive(3, "flood");
  Arrive(4, "other");
  Arrive(5, "other2");
  // Four are waiting when 5 arrives. "flood" holds two of them, so its older one, 2, goes although
  // 1 has waited longer.
  EXPECT_EQ(dropped_, std::vector<uint64_t>{2});
  Arrive(6, "other3");
  // Now every address holds one connection, so age decides and 1 goes.
  EXPECT_EQ(dropped_, (std::vector<uint64_t>{2, 1}));
}

TEST_F(PreLoginLimitTest, ALoggedInConnectionNoLongerCountsAndIsNeverDropped) {
  Arrive(1, "a");
  Arrive(2, "a");
  limit_.Left(1);  // logged in
  limit_.Left(1);  // and later closed: no second effect
  limit_.Left(99);
  Arrive(3, "a");
  EXPECT_TRUE(dropped_.empty());
  Arrive(4, "a");
  // With 1 gone, "a" held 2 and 3, so the arrival of 4 drops 2.
  EXPECT_EQ(dropped_, std::vector<uint64_t>{2});
}

TEST(PreLoginLimit, ABoundOfOneKeepsTheNewest) {
  PreLoginLimit limit(1, 1);
  std::vector<uint64_t> dropped;
  for (uint64_t id = 1; id <= 3; ++id) {
    limit.Arrived(id, "a", [&dropped, id] { dropped.push_back(id); });
  }
  EXPECT_EQ(dropped, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(limit.Waiting(), 1u);
}

}  // namespace
}  // namespace dataserver
