// The fit of the live picture, the clamp of the cut frame and its mapping to the frame's pixels.
#include "camsnap/cut_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "camsnap/tests/printers.h"
#include "tests/support/case_name.h"

namespace camsnap {
namespace {

struct FitCase {
  const char* name;
  Size frame;
  Size shown;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const FitCase& c, std::ostream* out) {
  *out << c.name;
}

class FitPreviewTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPreviewTest, KeepsTheFramesProportions) {
  EXPECT_EQ(FitPreview(kPreviewSize, GetParam().frame), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Frames, FitPreviewTest,
                         ::testing::Values(FitCase{"Qvga", {320, 240}, {320, 240}},
                                           FitCase{"Vga", {640, 480}, {320, 240}},
                                           FitCase{"Cif", {352, 288}, {293, 240}},
                                           FitCase{"Hd", {1280, 720}, {320, 180}},
                                           FitCase{"SmallerThanTheControl", {160, 120}, {320, 240}},
                                           FitCase{"Upright", {480, 640}, {180, 240}},
                                           FitCase{"NoSizeYet", {0, 0}, {320, 240}}),
                         test_support::CaseName());

struct ClampCase {
  const char* name;
  Rect dropped;
  Rect kept;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const ClampCase& c, std::ostream* out) {
  *out << c.name;
}

class ClampCutFrameTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampCutFrameTest, KeepsTheFrameOnThePicture) {
  EXPECT_EQ(ClampCutFrame(GetParam().dropped, {0, 0, 320, 240}), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, ClampCutFrameTest,
    ::testing::Values(ClampCase{"Inside", {150, 60, 102, 136}, {150, 60, 102, 136}},
                      ClampCase{"AboveTheTop", {40, -30, 102, 136}, {40, 0, 102, 136}},
                      ClampCase{"LeftOfTheLeft", {-5, 70, 102, 136}, {0, 70, 102, 136}},
                      ClampCase{"BelowTheBottom", {40, 200, 102, 136}, {40, 104, 102, 136}},
                      ClampCase{"RightOfTheRight", {300, 70, 102, 136}, {218, 70, 102, 136}},
                      ClampCase{"PastTopLeftCorner", {-50, -50, 102, 136}, {0, 0, 102, 136}},
                      ClampCase{
                          "PastBottomRightCorner", {400, 300, 102, 136}, {218, 104, 102, 136}},
                      ClampCase{"OnTheEdges", {218, 104, 102, 136}, {218, 104, 102, 136}}),
    test_support::CaseName());

struct MapCase {
  const char* name;
  Rect cut;
  Size frame;
  Rect region;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const MapCase& c, std::ostream* out) {
  *out << c.name;
}

class MapCutToFrameTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapCutToFrameTest, TakesWhatTheViewfinderShowed) {
  EXPECT_EQ(MapCutToFrame(GetParam().cut, kPreviewSize, GetParam().frame), GetParam().region);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MapCutToFrameTest,
    ::testing::Values(
        // Shown at its own size: pixel for pixel.
        MapCase{"QvgaAsIs", kStartCutFrame, {320, 240}, {111, 52, 102, 136}},
        MapCase{"QvgaMoved", {0, 104, 102, 136}, {320, 240}, {0, 104, 102, 136}},
        MapCase{"VgaTwiceTheSize", kStartCutFrame, {640, 480}, {222, 104, 204, 272}},
        // Shown 180 high: the frame's lower rows, past the picture, are kept on it.
        MapCase{"HdFourTimes", kStartCutFrame, {1280, 720}, {444, 176, 408, 544}},
        MapCase{"CifScaled", kStartCutFrame, {352, 288}, {133, 62, 123, 163}},
        // Shown 293 wide: a frame moved over the black strip right of the picture stays on it.
        MapCase{"CifPastThePicture", {218, 104, 102, 136}, {352, 288}, {229, 125, 123, 163}},
        // Below the fitted 180 rows of a wide frame: kept on the frame's last rows.
        MapCase{"HdBelowThePicture", {0, 104, 102, 136}, {1280, 720}, {0, 176, 408, 544}},
        MapCase{"SmallFrameHalved", kStartCutFrame, {160, 120}, {56, 26, 51, 68}}),
    test_support::CaseName());

}  // namespace
}  // namespace camsnap
