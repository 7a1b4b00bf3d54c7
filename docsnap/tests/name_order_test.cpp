// The listing order of the picture strip: NTFS's upper-case ordinal compare of UTF-16 units.
#include "docsnap/name_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "docsnap/tests/presenter_fixture.h"
#include "tests/support/case_name.h"

namespace docsnap {
namespace {

// Checks how picture names are ordered and what that order decides. ListsBefore is tried on pairs
// of whole names and UpcaseUnit on single UTF-16 units, both from tables of cases. The last test
// goes through the presenter instead: it puts files in the picture folder, lets a capture refresh
// the strip, and then expects a join to take the first two names shown. A change to the order
// therefore also changes which pictures are joined.
struct OrderCase {
  const char* name;
  const char* first;
  const char* second;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// OrderCase; a failure then shows the case name instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << c.name;
}

class ListingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ListingOrderTest, FirstIsListedBeforeSecond) {
  // Both directions are checked because a compare that answers true both ways would pass the first
  // line alone, and sorting needs a strict order.
  EXPECT_TRUE(ListsBefore(GetParam().first, GetParam().second));
  EXPECT_FALSE(ListsBefore(GetParam().second, GetParam().first));
}

// Each pair is in the order NTFS lists it; the punctuation between 'Z' and 'a', accented and
// Cyrillic letters and characters beyond U+FFFF are where a byte compare with ASCII lower-casing
// answers the other way round.
INSTANTIATE_TEST_SUITE_P(
    Names, ListingOrderTest,
    ::testing::Values(OrderCase{"LettersIgnoreCase", "abc.jpg", "ABD.jpg"},
                      OrderCase{"UnderscoreAfterLetters", "Aa.jpg", "A_b.jpg"},
                      OrderCase{"BracketAfterLetters", "zzz.jpg", "[1].jpg"},
                      OrderCase{"BackslashAfterLetters", "Bz.jpg", "B\\.jpg"},
                      OrderCase{"ClosingBracketAfterLetters", "Yes.jpg", "]x.jpg"},
                      OrderCase{"CaretAfterLetters", "x.jpg", "^x.jpg"},
                      OrderCase{"BacktickAfterUnderscore", "_a.jpg", "`a.jpg"},
                      OrderCase{"DigitsBeforeLetters", "2026.jpg", "a.jpg"},
                      OrderCase{"ShorterFirst", "abc", "abcd"},
                      OrderCase{"AccentedSmallByItsCapital", "\u00e9t\u00e9.jpg", "\u00cat.jpg"},
                      OrderCase{"CyrillicSmallByItsCapital", "\u0431.jpg", "\u042f.jpg"},
                      OrderCase{"GreekSmallByItsCapital", "\u03b2.jpg", "\u0393.jpg"},
                      OrderCase{"FullWidthSmallByItsCapital", "\uff41.jpg", "\uff22.jpg"},
                      OrderCase{"ChineseAfterLatin", "z.jpg", "\u56fe\u7247.jpg"},
                      OrderCase{"SurrogatesBeforePrivateUse", "\U0001F600.jpg", "\ue000.jpg"}),
    test_support::CaseName());

// Names that differ only in case count as equal, beyond ASCII too: U+00E9 folds to U+00C9.
TEST(ListingOrder, SameNameInAnotherCaseIsNeitherBefore) {
  EXPECT_FALSE(ListsBefore("Photo\u00e9.JPG", "PHOTO\u00c9.jpg"));
  EXPECT_FALSE(ListsBefore("PHOTO\u00c9.jpg", "Photo\u00e9.JPG"));
}

struct UpcaseCase {
  char16_t unit;
  char16_t upper;
};

class UpcaseTest : public ::testing::TestWithParam<UpcaseCase> {};

TEST_P(UpcaseTest, GivesTheCapital) {
  // The casts to int make a failure print plain numbers.
  EXPECT_EQ(static_cast<int>(UpcaseUnit(GetParam().unit)), static_cast<int>(GetParam().upper));
}

// The distance to the capital varies, so one fixed offset cannot pass: 0xE0 goes down by 0x20,
// 0x451 by 0x50, 0x101 by 1, and 0xFF goes up to 0x178. 0xF7 lies among the small letters but has
// no capital, and a lone surrogate such as 0xD83D stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Units, UpcaseTest,
    ::testing::Values(UpcaseCase{u'a', u'A'}, UpcaseCase{u'z', u'Z'}, UpcaseCase{u'A', u'A'},
                      UpcaseCase{u'_', u'_'}, UpcaseCase{u'{', u'{'}, UpcaseCase{0xE0, 0xC0},
                      UpcaseCase{0xF7, 0xF7}, UpcaseCase{0xFE, 0xDE}, UpcaseCase{0xFF, 0x178},
                      UpcaseCase{0x101, 0x100}, UpcaseCase{0x13A, 0x139}, UpcaseCase{0x148, 0x147},
                      UpcaseCase{0x14B, 0x14A}, UpcaseCase{0x17E, 0x17D}, UpcaseCase{0x178, 0x178},
                      UpcaseCase{0x3C2, 0x3A3}, UpcaseCase{0x3C9, 0x3A9}, UpcaseCase{0x451, 0x401},
                      UpcaseCase{0x44F, 0x42F}, UpcaseCase{0xFF5A, 0xFF3A},
                      UpcaseCase{0x56FE, 0x56FE}, UpcaseCase{0xD83D, 0xD83D}));

using ::testing::ElementsAre;
using testing::PresenterTest;

// The join of the first two pictures takes the two names the folder listing returns first.
TEST_F(PresenterTest, JoinFirstTwoTakesTheFirstTwoInListingOrder) {
  // Start empties the picture folder, so the files have to be put there after it.
  Start();
  for (const char* name : {"Scan_2.jpg", "ScanA.jpg", "Scan\u00e9.jpg", "ScanE.jpg"}) {
    PutPicture(name);
  }
  presenter_.TakePicture();
  // After the shared "Scan", 'A' (0x41) and 'E' (0x45) come before '_' (0x5F), and U+00E9 is
  // compared as U+00C9, which puts it last.
  EXPECT_THAT(view_.strip, ElementsAre("20260304050607500.jpg", "ScanA.jpg", "ScanE.jpg",
                                       "Scan_2.jpg", "Scan\u00e9.jpg"));
  camera_.calls.clear();
  names_.draws = {9};
  presenter_.JoinFirstTwoPictures();
  EXPECT_THAT(
      camera_.calls,
      ElementsAre("CombineImages(" + PicturePath("202603040506079combin.jpg") + "," +
                  PicturePath("20260304050607500.jpg") + "," + PicturePath("ScanA.jpg") + ",1)"));
}

}  // namespace
}  // namespace docsnap
