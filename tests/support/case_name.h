// The name a table of cases gives each of its cases in the test's name: the row's `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// INSTANTIATE_TEST_SUITE_P(Prefix, Test, ::testing::ValuesIn(kCases), test_support::CaseName());
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace test_support
