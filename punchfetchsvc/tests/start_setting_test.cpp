// StartSetting: only the service's own settings pass from its start parameters.
#include "punchfetchsvc/start_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tests/support/case_name.h"

namespace punchfetchsvc {
namespace {

// Runs StartSetting over a table of cases, comparing its result with the expected pair or with
// nothing. A case carries its own label, the raw parameter text and the expected setting, and
// prints as its quoted text when a check fails.
struct Parameter {
  const char* name;
  const char* text;
  std::optional<std::pair<std::string, std::string>> setting;
};

void PrintTo(const Parameter& p, std::ostream* out) {
  *out << '"' << p.text << '"';
}

class StartSettingTest : public ::testing::TestWithParam<Parameter> {};

TEST_P(StartSettingTest, PassesOnlyKnownSettings) {
  EXPECT_EQ(StartSetting(GetParam().text), GetParam().setting);
}

using Setting = std::pair<std::string, std::string>;

// The split is at the first equals sign: HRM_TERMINAL_FOLDER=Z:\t=1 keeps Z:\t=1 as its value,
// while =HRM_TEST_TIMER_MS=1 has an empty name and gives none. An empty value still counts as a
// setting, unlike a missing equals sign.
INSTANTIATE_TEST_SUITE_P(
    Parameters, StartSettingTest,
    ::testing::Values(
        Parameter{"TimerInterval", "HRM_TEST_TIMER_MS=1000", Setting{"HRM_TEST_TIMER_MS", "1000"}},
        Parameter{"FolderWithEqualsSign", "HRM_TERMINAL_FOLDER=Z:\\t=1",
                  Setting{"HRM_TERMINAL_FOLDER", "Z:\\t=1"}},
        Parameter{"EmptyValue", "HRM_TEST_TIMER_MS=", Setting{"HRM_TEST_TIMER_MS", ""}},
        Parameter{"NoEqualsSign", "HRM_TEST_TIMER_MS", std::nullopt},
        Parameter{"OtherCase", "hrm_test_timer_ms=1", std::nullopt},
        Parameter{"OtherHrmVariable", "HRM_ANSI_CODEPAGE=UTF-8", std::nullopt},
        Parameter{"Path", "PATH=C:\\evil", std::nullopt},
        Parameter{"LongerName", "HRM_TEST_TIMER_MS_X=1", std::nullopt},
        Parameter{"NoName", "=HRM_TEST_TIMER_MS=1", std::nullopt},
        Parameter{"Empty", "", std::nullopt}),
    test_support::CaseName());

}  // namespace
}  // namespace punchfetchsvc
