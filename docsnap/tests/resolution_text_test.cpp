// Resolution texts and picture names.
#include "docsnap/resolution_text.h"

#include <gtest/gtest.h>

#include "docsnap/capture_name.h"
#include "tests/support/case_name.h"

namespace docsnap {
namespace {

// Checks the conversions between text and values that captures rely on. ParseResolution turns a
// "width*height" text into two numbers or nothing, and PictureName joins a time, a number and an
// ending into a file name. The last test draws from the real SystemNameSource, whose numbers must
// fit the range that the names are built for.
struct ResolutionCase {
  const char* name;
  const char* text;
  std::optional<Resolution> expected;
};
void PrintTo(const ResolutionCase& c, std::ostream* out) {
  *out << c.name;
}

class ResolutionTextTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionTextTest, ReadsTwoNumbersOrNothing) {
  EXPECT_EQ(ParseResolution(GetParam().text), GetParam().expected);
}

// The text is split at the first star and both parts must be whole numbers: "640*480*2" leaves
// "480*2", which is not one. In the twenty-character case the blanks push "junk" past the part
// that is read, so 480 remains.
INSTANTIATE_TEST_SUITE_P(
    Texts, ResolutionTextTest,
    ::testing::Values(ResolutionCase{"Plain", "2592*1944", Resolution{2592, 1944}},
                      ResolutionCase{"BlanksAroundParts", " 640 * 480 ", Resolution{640, 480}},
                      ResolutionCase{"PlusSign", "+640*+480", Resolution{640, 480}},
                      ResolutionCase{"SplitAtFirstStar", "640*480*2", std::nullopt},
                      ResolutionCase{"SecondPartCutAfterTwentyCharacters",
                                     "640*480                 junk", Resolution{640, 480}},
                      ResolutionCase{"NoStar", "640x480", std::nullopt},
                      ResolutionCase{"EmptyFirst", "*480", std::nullopt},
                      ResolutionCase{"EmptySecond", "640*", std::nullopt},
                      ResolutionCase{"Negative", "-640*480", std::nullopt},
                      ResolutionCase{"Letters", "wide*480", std::nullopt},
                      ResolutionCase{"Overflow", "640*99999999999", std::nullopt},
                      ResolutionCase{"Empty", "", std::nullopt}),
    test_support::CaseName());

struct NameCase {
  const char* name;
  platform::LocalDateTime time;
  int number;
  // Follows the number directly, so it carries the extension and, for a joined picture, the
  // "combin" before it.
  const char* ending;
  const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class PictureNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PictureNameTest, DateTimeThenNumberWithoutLeadingZeros) {
  EXPECT_EQ(PictureName(GetParam().time, GetParam().number, GetParam().ending),
            GetParam().expected);
}

// Month, day, hour, minute and second are padded to two digits but the number is not: 2012-06-05
// 08:00:07 with 0 gives "20120605080007" and then "0".
INSTANTIATE_TEST_SUITE_P(
    Names, PictureNameTest,
    ::testing::Values(
        NameCase{"OneDigit", {2012, 6, 5, 8, 0, 7}, 0, ".jpg", "201206050800070.jpg"},
        NameCase{"ThreeDigits", {2026, 12, 31, 23, 59, 59}, 999, ".jpg", "20261231235959999.jpg"},
        NameCase{"Joined", {2026, 1, 2, 3, 4, 5}, 42, "combin.jpg", "2026010203040542combin.jpg"}),
    test_support::CaseName());

TEST(SystemNameSource, DrawsStayBetweenZeroAndNineHundredNinetyNine) {
  SystemNameSource source;
  // The draws are random, so many are taken to make a value just outside the range likely to show
  // up.
  for (int i = 0; i < 5000; ++i) {
    const int number = source.Draw();
    ASSERT_GE(number, 0);
    ASSERT_LE(number, 999);
  }
}

}  // namespace
}  // namespace docsnap
