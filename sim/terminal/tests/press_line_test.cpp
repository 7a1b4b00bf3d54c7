// Press lines: the card alone or with its time, the terminal's name first when several are
// served, blank lines and comments, and what is refused.
#include "sim/terminal/press_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace sim {
namespace {

struct GoodCase {
  const char* name;
  std::string line;
  bool named;
  std::optional<PressLine> press;
};

const GoodCase kGoodCases[] = {
    {"CardAlone", "10025", false, PressLine{"", "10025", std::nullopt}},
    {"CardAndTime", "10025 2026-03-04 08:15:30", false,
     PressLine{"", "10025", attendance::PunchTime{2026, 3, 4, 8, 15, 30}}},
    {"TabsAndCarriageReturn", "\t999111333\t2024-02-29  23:59:59\r", false,
     PressLine{"", "999111333", attendance::PunchTime{2024, 2, 29, 23, 59, 59}}},
    {"Named", "gate.ini 10025", true, PressLine{"gate.ini", "10025", std::nullopt}},
    {"NamedWithTime", "gate.ini 10025 2026-03-04 08:15:30", true,
     PressLine{"gate.ini", "10025", attendance::PunchTime{2026, 3, 4, 8, 15, 30}}},
    {"Blank", "  \r", false, std::nullopt},
    {"Comment", "# morning shift", false, std::nullopt},
};

class GoodPressLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodPressLine, Parses) {
  EXPECT_EQ(ParsePressLine(GetParam().line, GetParam().named), GetParam().press);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodPressLine, ::testing::ValuesIn(kGoodCases),
                         test_support::CaseName());

struct BadCase {
  const char* name;
  std::string line;
  bool named;
};

const BadCase kBadCases[] = {
    {"DateWithoutTime", "10025 2026-03-04", false},
    {"NameMissing", "10025", true},
    {"TooManyFields", "10025 2026-03-04 08:15:30 extra", false},
    {"NotADate", "10025 2026/03/04 08:15:30", false},
    {"MonthThirteen", "10025 2026-13-04 08:15:30", false},
    {"FebruaryThirtiethOfNoLeapYear", "10025 2025-02-29 08:15:30", false},
    {"HourTwentyFour", "10025 2026-03-04 24:00:00", false},
    {"SignedDigits", "10025 2026-+3-04 08:15:30", false},
    {"HugeCard", std::string(65, '1'), false},
};

class BadPressLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPressLine, IsRefused) {
  EXPECT_THROW(ParsePressLine(GetParam().line, GetParam().named), PressLineError);
}

INSTANTIATE_TEST_SUITE_P(Table, BadPressLine, ::testing::ValuesIn(kBadCases),
                         test_support::CaseName());

TEST(ReadPresses, EveryGoodLineOfAFileIsPressedAndABadOneLogged) {
  test_support::ScratchFolder dir("press-lines");
  const auto path = (dir.root() / "presses.txt").string();
  std::ofstream(path) << "10025\nnot a 2026-99-99 line\n# comment\n10026 2026-03-04 08:15:30\n";
  std::vector<std::string> cards, logged;
  ReadPresses(
      path, false, [&](const PressLine& press) { cards.push_back(press.card); },
      [&](const std::string& line) { logged.push_back(line); });
  EXPECT_EQ(cards, (std::vector<std::string>{"10025", "10026"}));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("not a"), std::string::npos);
}

}  // namespace
}  // namespace sim
