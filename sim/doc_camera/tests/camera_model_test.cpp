// The substitute camera's INI description, its crops and its joins.
#include <gtest/gtest.h>

#include "sim/doc_camera/camera_setup.h"
#include "sim/doc_camera/synthetic_picture.h"
#include "tests/support/case_name.h"

namespace sim {
namespace {

// The text mixes line endings, letter case in section names and blanks around values on purpose:
// the parser has to accept all of these.
TEST(CameraSetup, ReadsDevicesKindsResolutionsAndFaults) {
  const CameraSetup setup = ParseCameraSetup(
      "; two cameras\r\n"
      "[camera]\r\n"
      "Devices = 2\r\n"
      "CaptureWrites=0\r\n"
      "CombineWrites=0\r\n"
      "[Device0]\n"
      "Name= Veltro S500 \n"
      "FormatKinds=1,2\n"
      "Resolutions1=2592*1944, 1600*1200\n"
      "Resolutions2=640*480\n"
      "[DEVICE1]\n"
      "OpenResult=5\n"
      "OpenRaises=1\n"
      "Name=first wins\n"
      "Name=second\n");
  // ASSERT stops the test here on a wrong count, because the lines below index both devices.
  ASSERT_EQ(setup.devices.size(), 2u);
  EXPECT_FALSE(setup.capture_writes);
  EXPECT_FALSE(setup.combine_writes);
  EXPECT_EQ(setup.devices[0].name, "Veltro S500");
  EXPECT_EQ(setup.devices[0].format_kinds, (std::vector<std::int32_t>{1, 2}));
  // The number at the end of the key is the index into resolutions, so Resolutions1 fills entry 1,
  // and the blank after the comma is dropped.
  EXPECT_EQ(setup.devices[0].resolutions[1], (std::vector<std::string>{"2592*1944", "1600*1200"}));
  EXPECT_EQ(setup.devices[0].resolutions[2], (std::vector<std::string>{"640*480"}));
  // No Resolutions0 key was given, so its entry exists but is empty.
  EXPECT_TRUE(setup.devices[0].resolutions[0].empty());
  // A repeated key keeps its first value.
  EXPECT_EQ(setup.devices[1].name, "first wins");
  EXPECT_EQ(setup.devices[1].open_result, 5);
  EXPECT_TRUE(setup.devices[1].open_raises);
}

TEST(CameraSetup, NoDevicesIsACameraLessMachine) {
  EXPECT_TRUE(ParseCameraSetup("[Camera]\nDevices=0\n").devices.empty());
  EXPECT_TRUE(ParseCameraSetup("").devices.empty());
}

// One faulty text, with the part of the error message that must point to the fault.
struct BadSetup {
  const char* name;
  const char* text;
  const char* says;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadSetup; failures then show the case name, not raw bytes.
void PrintTo(const BadSetup& c, std::ostream* out) {
  *out << c.name;
}

class BadSetupTest : public ::testing::TestWithParam<BadSetup> {};

// Catches the exception by hand, since EXPECT_THROW would check the type but not the message.
TEST_P(BadSetupTest, RaisesAnErrorThatSaysWhere) {
  try {
    ParseCameraSetup(GetParam().text);
    FAIL() << "accepted";
  } catch (const CameraSetupError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// Malformed lines are reported by line number, bad values by key. 17 and -1 are readable numbers
// outside the accepted range, whereas "two" fails as a number.
INSTANTIATE_TEST_SUITE_P(
    Setups, BadSetupTest,
    ::testing::Values(BadSetup{"UnclosedSection", "[Camera\nDevices=1\n", "line 1"},
                      BadSetup{"LineWithoutEquals", "[Camera]\nDevices\n", "line 2"},
                      BadSetup{"CountNotANumber", "[Camera]\nDevices=two\n",
                               "devices: not a number"},
                      BadSetup{"TooManyDevices", "[Camera]\nDevices=17\n", "Devices"},
                      BadSetup{"NegativeCount", "[Camera]\nDevices=-1\n", "Devices"},
                      BadSetup{"KindNotANumber",
                               "[Camera]\nDevices=1\n[Device0]\nFormatKinds=1,x\n", "formatkinds"}),
    test_support::CaseName());

// Two input sizes and the join mode, followed by the size expected of the result.
struct Shape {
  const char* name;
  int first_width, first_height, second_width, second_height, mode;
  int width, height;
};
void PrintTo(const Shape& c, std::ostream* out) {
  *out << c.name;
}

class JoinTest : public ::testing::TestWithParam<Shape> {};

TEST_P(JoinTest, SizeIsTheJoinOfBothAndTheSmallerIsCentredOnWhite) {
  const Shape& s = GetParam();
  const image::RgbImage joined = Join(RenderPicture(s.first_width, s.first_height, 0),
                                      RenderPicture(s.second_width, s.second_height, 0), s.mode);
  EXPECT_EQ(joined.width, s.width);
  EXPECT_EQ(joined.height, s.height);
  // The smaller second picture is centred, so it never reaches this corner: in the vertical case
  // it covers columns 100 to 299 of 400, in the horizontal one rows 100 to 199 of 300.
  // RenderPicture uses no red value of 255, so only the background can give it.
  EXPECT_EQ(joined.Row(joined.height - 1)[(joined.width - 1) * 3], 255);  // white corner
}

// Mode 1 gives max(400, 200) × (300 + 100), mode 2 gives (400 + 200) × max(300, 100).
INSTANTIATE_TEST_SUITE_P(
    Shapes, JoinTest,
    ::testing::Values(Shape{"VerticalWiderFirst", 400, 300, 200, 100, 1, 400, 400},
                      Shape{"HorizontalTallerFirst", 400, 300, 200, 100, 2, 600, 300}),
    test_support::CaseName());

TEST(Join, RefusesAnUnknownMode) {
  EXPECT_THROW(Join(RenderPicture(10, 10, 0), RenderPicture(10, 10, 0), 3), std::invalid_argument);
}

TEST(Crop, AutomaticKeepsThePageAndManualTheMiddleHalf) {
  const image::RgbImage picture = RenderPicture(1000, 800, 0);
  EXPECT_EQ(Crop(picture, CropMode::None).width, 1000);
  const image::RgbImage page = Crop(picture, CropMode::Automatic);
  EXPECT_EQ(page.width, 800);
  EXPECT_EQ(page.height, 640);
  // The desk's red is 70, so a cut one pixel too far out would show here. The marker starts 10
  // rows below the page edge and cannot disturb this pixel.
  EXPECT_EQ(page.Row(0)[0], 250);  // the page's white, no desk left
  const image::RgbImage middle = Crop(picture, CropMode::Manual);
  EXPECT_EQ(middle.width, 500);
  EXPECT_EQ(middle.height, 400);
}

TEST(RenderPicture, TheMarkerMovesFromFrameToFrame) {
  // At this size the marker starts at x = 32 in frame 0 and at x = 67 in frame 5; nothing else in
  // the picture depends on the frame.
  EXPECT_NE(RenderPicture(320, 240, 0).pixels, RenderPicture(320, 240, 5).pixels);
}

}  // namespace
}  // namespace sim
