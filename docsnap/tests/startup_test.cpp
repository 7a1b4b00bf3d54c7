// Start-up, settings, device and resolution detection, opening and the list reactions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "docsnap/docsnap_texts.h"
#include "docsnap/tests/presenter_fixture.h"
#include "tests/support/case_name.h"

namespace docsnap::testing {
namespace {

using ::testing::ElementsAre;

// Drives the presenter over its fakes and checks three outputs: the calls the camera receives,
// what the window shows and what the settings hold. Start-up reads the stored choice, detects the
// device's format, lists its resolutions, opens it and, if that worked, sends the crop mode. Later
// tests change the device, resolution or crop mode on a started presenter and check which of these
// steps run again. Fakes that shape start-up must be set before it; those meant for a later step
// are set after it.
TEST_F(PresenterTest, StartUpEmptiesTheFolderListsOpensTheFirstDeviceAndWritesTheChoice) {
  PutPicture("20200101000000.jpg");
  // A file that is no picture shows that start-up clears the folder whatever the extension.
  PutPicture("x.txt");
  presenter_.Start();

  EXPECT_TRUE(std::filesystem::is_empty(Pictures()));
  // Device 0 offers format kinds 1 and 2. Their sum 3 gives flag 1, the second argument of
  // OpenDevice, and code 1, the second argument of GetResolutionCount.
  EXPECT_THAT(camera_.calls,
              ElementsAre("GetDeviceCount()", "GetDeviceName(0)", "GetDeviceName(1)",
                          "GetFormatCount(0)", "GetFormatKind(0)", "GetFormatKind(1)",
                          "GetResolutionCount(0,1)", "GetResolutionText(0)", "GetResolutionText(1)",
                          "OpenDevice(0,1,2592,1944)", "SetAutoCrop(0)", "SetManualCrop(0)"));
  // The fixture offers " Doc Camera A " and " 1600*1200 " with blanks around them; the lists show
  // them trimmed, and the settings below hold the trimmed device name.
  EXPECT_THAT(view_.devices, ElementsAre("Doc Camera A", "Doc Camera B"));
  EXPECT_EQ(view_.device_selected, 0);
  EXPECT_THAT(view_.resolutions, ElementsAre("2592*1944", "1600*1200"));
  EXPECT_EQ(view_.resolution_selected, 0);
  EXPECT_EQ(view_.crop_mode, 0);
  EXPECT_THAT(view_.status, ElementsAre(texts::kOpenSucceeded));
  EXPECT_TRUE(view_.strip.empty());
  EXPECT_EQ(settings_.values["DevName"], "Doc Camera A");
  EXPECT_EQ(settings_.values["DevRes"], "2592*1944");
  EXPECT_EQ(settings_.values["CaiQie"], "不裁切");
}

// The fixture creates just the program folder, so the picture folder can come from nowhere but the
// presenter.
TEST_F(PresenterTest, StartUpCreatesAMissingFolder) {
  presenter_.Start();
  EXPECT_TRUE(std::filesystem::is_directory(Pictures()));
}

// One stored choice, given by device, resolution and crop, and what start-up must make of it. An
// empty text stands for a value that was never stored.
struct StoredChoice {
  const char* name;
  const char* device;
  const char* resolution;
  const char* crop;
  const char* open_call;      // what the start opens
  const char* stored_device;  // what the file holds afterwards
  const char* stored_resolution;
  const char* stored_crop;
  std::vector<std::string> crop_calls;
};
void PrintTo(const StoredChoice& c, std::ostream* out) {
  *out << c.name;
}

// PresenterTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class StoredChoiceTest : public PresenterTest,
                         public ::testing::WithParamInterface<StoredChoice> {};

TEST_P(StoredChoiceTest, SelectsWhatIsStoredOrTheFirstEntryAndWritesTheEffectiveChoice) {
  const StoredChoice& c = GetParam();
  // Must come before Start, which reads these values to choose what to open.
  settings_.values = {{"DevName", c.device}, {"DevRes", c.resolution}, {"CaiQie", c.crop}};
  presenter_.Start();
  // Comparing the whole list also proves that the device is opened exactly once, not first with a
  // default and then with the stored choice.
  EXPECT_EQ(camera_.CallsTo("OpenDevice"), std::vector<std::string>{c.open_call});
  EXPECT_EQ(settings_.values["DevName"], c.stored_device);
  EXPECT_EQ(settings_.values["DevRes"], c.stored_resolution);
  EXPECT_EQ(settings_.values["CaiQie"], c.stored_crop);
  // The calls are gathered by name, automatic ones first, so this comparison does not check the
  // order between the two kinds.
  std::vector<std::string> crop_calls = camera_.CallsTo("SetAutoCrop");
  for (const std::string& call : camera_.CallsTo("SetManualCrop")) crop_calls.push_back(call);
  EXPECT_EQ(crop_calls, c.crop_calls);
}

// Each value falls back on its own. An unknown device gives the first one, yet the stored
// "1600*1200" is still looked up in that device's list and found; a resolution no longer offered
// gives the first entry but keeps the crop mode. A device name matches in any case and is written
// back in the device's own spelling.
INSTANTIATE_TEST_SUITE_P(Settings, StoredChoiceTest,
                         ::testing::Values(StoredChoice{"NoFile",
                                                        "",
                                                        "",
                                                        "",
                                                        "OpenDevice(0,1,2592,1944)",
                                                        "Doc Camera A",
                                                        "2592*1944",
                                                        "不裁切",
                                                        {"SetAutoCrop(0)", "SetManualCrop(0)"}},
                                           StoredChoice{"SecondDeviceAnyCase",
                                                        "doc camera b",
                                                        "640*480",
                                                        "自动裁切",
                                                        "OpenDevice(1,0,640,480)",
                                                        "Doc Camera B",
                                                        "640*480",
                                                        "自动裁切",
                                                        {"SetAutoCrop(1)", "SetManualCrop(0)"}},
                                           StoredChoice{"ResolutionNoLongerOffered",
                                                        "Doc Camera A",
                                                        "4000*3000",
                                                        "手动裁切",
                                                        "OpenDevice(0,1,2592,1944)",
                                                        "Doc Camera A",
                                                        "2592*1944",
                                                        "手动裁切",
                                                        {"SetAutoCrop(0)", "SetManualCrop(1)"}},
                                           StoredChoice{"UnknownDeviceAndCrop",
                                                        "Old Camera",
                                                        "1600*1200",
                                                        "裁一半",
                                                        "OpenDevice(0,1,1600,1200)",
                                                        "Doc Camera A",
                                                        "1600*1200",
                                                        "不裁切",
                                                        {"SetAutoCrop(0)", "SetManualCrop(0)"}}),
                         test_support::CaseName());

struct FormatSum {
  const char* name;
  std::vector<std::int32_t> kinds;
  // What OpenDevice receives as its second argument.
  std::int32_t flag;
  // Selects which of the device's resolution lists is asked for.
  std::int32_t code;
};
void PrintTo(const FormatSum& c, std::ostream* out) {
  *out << c.name;
}

class FormatSumTest : public PresenterTest, public ::testing::WithParamInterface<FormatSum> {};

TEST_P(FormatSumTest, TheSumOfFormatKindsGivesFlagAndCode) {
  camera_.devices[0].format_kinds = GetParam().kinds;
  // The fixture leaves the list for code 0 empty, and the last two cases end with that code.
  camera_.devices[0].resolutions[0] = {"320*240"};
  presenter_.Start();
  EXPECT_EQ(presenter_.FormatFlag(), GetParam().flag);
  EXPECT_EQ(presenter_.FormatCode(), GetParam().code);
  EXPECT_EQ(
      camera_.CallsTo("GetResolutionCount"),
      std::vector<std::string>{"GetResolutionCount(0," + std::to_string(GetParam().code) + ")"});
}

// The kinds are added up: 1 gives flag 1 and code 1, 2 gives flag 0 and code 2, and 3 gives the
// same as 1. The sums 4 and 0 match none of these and leave both values at their initial 0.
INSTANTIATE_TEST_SUITE_P(Detection, FormatSumTest,
                         ::testing::Values(FormatSum{"One", {1}, 1, 1}, FormatSum{"Two", {2}, 0, 2},
                                           FormatSum{"OneAndTwo", {1, 2}, 1, 1},
                                           FormatSum{"TwoAndTwoKeeps", {2, 2}, 0, 0},
                                           FormatSum{"NoneKeeps", {}, 0, 0}),
                         test_support::CaseName());

TEST_F(PresenterTest, AnOtherSumKeepsTheCodeOfTheDeviceBefore) {
  // The single kind 4 is a sum without a meaning of its own, so flag 1 and code 1 stay from device
  // 0. Code 1 then picks the middle list, the one holding "100*100". The device is added before
  // Start, which reads the device list.
  camera_.devices.push_back({"Odd Camera", {4}, {{}, {"100*100"}, {}}});
  Start();
  presenter_.ChooseDevice(2);
  EXPECT_EQ(presenter_.FormatFlag(), 1);
  EXPECT_EQ(presenter_.FormatCode(), 1);
  EXPECT_EQ(camera_.CallsTo("OpenDevice"), std::vector<std::string>{"OpenDevice(2,1,100,100)"});
}

// One way in which opening fails: a result other than 0, a raised error, or a resolution text that
// cannot be read.
struct OpenFailure {
  const char* name;
  std::int32_t result;
  bool raises;
  const char* resolution;
  // The calls that follow the reading of the resolution texts, so a crop call sent by mistake
  // would show up here.
  std::vector<std::string> calls_after_listing;
};
void PrintTo(const OpenFailure& c, std::ostream* out) {
  *out << c.name;
}

class OpenFailureTest : public PresenterTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, ReportsInTheStatusBarAndSendsNoCropMode) {
  const OpenFailure& c = GetParam();
  camera_.open_result = c.result;
  camera_.open_raises = c.raises;
  // With a single resolution left, GetResolutionText(0) is the last listing call, which makes it
  // the marker searched for below.
  camera_.devices[0].resolutions[1] = {c.resolution};
  presenter_.Start();
  const auto open = std::find(camera_.calls.begin(), camera_.calls.end(), "GetResolutionText(0)");
  // Has to stop the test, because open + 1 on the end iterator would be undefined behaviour.
  ASSERT_NE(open, camera_.calls.end());
  EXPECT_EQ(std::vector<std::string>(open + 1, camera_.calls.end()), c.calls_after_listing);
  EXPECT_THAT(view_.status, ElementsAre(texts::kOpenFailed));
}

// A result other than 0 is followed by no further call, while a raised error is followed by
// CloseDevice. The three unreadable texts never reach the camera at all.
INSTANTIATE_TEST_SUITE_P(
    Open, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"NonZeroResult", 3, false, "800*600", {"OpenDevice(0,1,800,600)"}},
        OpenFailure{
            "RaisedError", 0, true, "800*600", {"OpenDevice(0,1,800,600)", "CloseDevice()"}},
        OpenFailure{"NoStar", 0, false, "800x600", {}},
        OpenFailure{"SecondPartNotANumber", 0, false, "800*high", {}},
        OpenFailure{"EmptyFirstPart", 0, false, "*600", {}}),
    test_support::CaseName());

TEST_F(PresenterTest, AFolderThatCannotBeMadeIsReportedOnce) {
  // A plain file at the folder's path makes creating the folder fail.
  std::ofstream(Pictures()) << "a file where the folder belongs";
  presenter_.Start();
  ASSERT_EQ(view_.folder_failures.size(), 1u);
  // rfind with position 0 tests for a prefix: the message must begin with the fixed text and the
  // folder's path, and whatever follows is left open.
  EXPECT_EQ(view_.folder_failures[0].rfind(std::string(texts::kFolderFailed) + PicturePath(""), 0),
            0u)
      << view_.folder_failures[0];
  EXPECT_THAT(view_.status, ElementsAre(texts::kOpenSucceeded)) << "the camera opens all the same";
  // This needs the folder again and fails again, but the count stays at 1.
  presenter_.OpenPictureFolder();
  EXPECT_EQ(view_.folder_failures.size(), 1u);
}

// With no device, the name and resolution are overwritten with empty texts, while the crop mode is
// kept because it does not depend on a camera.
TEST_F(PresenterTest, WithoutACameraNothingOpensAndTheChoiceIsWrittenEmpty) {
  camera_.devices.clear();
  settings_.values = {{"DevName", "Doc Camera A"}, {"DevRes", "2592*1944"}, {"CaiQie", "自动裁切"}};
  presenter_.Start();
  EXPECT_THAT(camera_.calls, ElementsAre("GetDeviceCount()"));
  EXPECT_TRUE(view_.status.empty());
  EXPECT_EQ(settings_.values["DevName"], "");
  EXPECT_EQ(settings_.values["DevRes"], "");
  EXPECT_EQ(settings_.values["CaiQie"], "自动裁切");

  camera_.calls.clear();
  // Reset so that the count checked below covers the next two calls and not the writes of
  // start-up.
  settings_.writes = 0;
  presenter_.TakePicture();
  // The choice is stored even though there is no camera to send it to.
  presenter_.ChooseCropMode(2);
  EXPECT_TRUE(camera_.calls.empty());
  EXPECT_EQ(settings_.values["CaiQie"], "手动裁切");
  EXPECT_EQ(settings_.writes, 3);
  EXPECT_TRUE(std::filesystem::is_empty(Pictures()));
}

TEST_F(PresenterTest, ChoosingADeviceClosesDetectsTwiceListsAndOpensIt) {
  Start();
  presenter_.ChooseDevice(1);
  // The capture option is set before the old device is closed, and the format is read twice before
  // the resolutions are listed. Device 1 has just kind 2, hence code 2 in GetResolutionCount and
  // flag 0 in OpenDevice.
  EXPECT_THAT(camera_.calls,
              ElementsAre("SetCaptureOption(1)", "CloseDevice()", "GetFormatCount(1)",
                          "GetFormatKind(0)", "GetFormatCount(1)", "GetFormatKind(0)",
                          "GetResolutionCount(1,2)", "GetResolutionText(0)", "GetResolutionText(1)",
                          "OpenDevice(1,0,1280,720)", "SetAutoCrop(0)", "SetManualCrop(0)"));
  EXPECT_EQ(presenter_.DeviceIndex(), 1);
  EXPECT_THAT(view_.resolutions, ElementsAre("1280*720", "640*480"));
  EXPECT_EQ(settings_.values["DevName"], "Doc Camera B");
  // The resolution chosen for the old device is replaced by the first one of the new device.
  EXPECT_EQ(settings_.values["DevRes"], "1280*720");
}

// One outcome of choosing another resolution on a started presenter, with the calls and the status
// text expected from that choice.
struct ResolutionOpen {
  const char* name;
  const char* resolution;  // offered as the device's second resolution
  std::int32_t result;
  bool raises;
  std::vector<std::string> calls;
  const char* status;
};
void PrintTo(const ResolutionOpen& c, std::ostream* out) {
  *out << c.name;
}

class ResolutionOpenTest : public PresenterTest,
                           public ::testing::WithParamInterface<ResolutionOpen> {};

// A camera left closed by a new resolution says so in the status bar, as at start-up.
TEST_P(ResolutionOpenTest, ReopensAndTellsWhetherTheCameraIsOpen) {
  const ResolutionOpen& c = GetParam();
  // Replaced before Start, because the resolution list is filled there and ChooseResolution(1)
  // refers to an entry of it.
  camera_.devices[0].resolutions[1][1] = c.resolution;
  Start();
  // Set after Start, so that start-up opens normally and the failure belongs to the new
  // resolution; this is why the status list begins with a success.
  camera_.open_result = c.result;
  camera_.open_raises = c.raises;
  presenter_.ChooseResolution(1);
  EXPECT_EQ(camera_.calls, c.calls);
  EXPECT_THAT(view_.status, ElementsAre(texts::kOpenSucceeded, c.status));
  // The choice is stored whether or not the camera opened with it.
  EXPECT_EQ(settings_.values["DevRes"], c.resolution);
}

// Unlike a change of device, a successful reopening sends no crop mode. "0*0" consists of two
// numbers and does reach the camera, where the result -2 turns it into a failure. A raised error
// adds a second CloseDevice.
INSTANTIATE_TEST_SUITE_P(
    Resolution, ResolutionOpenTest,
    ::testing::Values(ResolutionOpen{"Opens",
                                     "1600*1200",
                                     0,
                                     false,
                                     {"CloseDevice()", "OpenDevice(0,1,1600,1200)"},
                                     "开启设备成功!"},
                      ResolutionOpen{"NonZeroResult",
                                     "1600*1200",
                                     7,
                                     false,
                                     {"CloseDevice()", "OpenDevice(0,1,1600,1200)"},
                                     "开启设备失败!"},
                      ResolutionOpen{"ZeroByZeroRefused",
                                     "0*0",
                                     -2,
                                     false,
                                     {"CloseDevice()", "OpenDevice(0,1,0,0)"},
                                     "开启设备失败!"},
                      ResolutionOpen{
                          "RaisedError",
                          "1600*1200",
                          0,
                          true,
                          {"CloseDevice()", "OpenDevice(0,1,1600,1200)", "CloseDevice()"},
                          "开启设备失败!"}),
    test_support::CaseName());

TEST_F(PresenterTest, AResolutionThatIsNotTwoNumbersIsNeverOpened) {
  camera_.devices[0].resolutions[1] = {"2592*1944", "default"};
  Start();
  presenter_.ChooseResolution(1);
  // The device is closed before the text turns out to be unusable, so the camera ends up closed
  // and the status has to say so.
  EXPECT_THAT(camera_.calls, ElementsAre("CloseDevice()"));
  EXPECT_THAT(view_.status, ElementsAre(texts::kOpenSucceeded, texts::kOpenFailed));
}

struct CropMode {
  const char* name;
  int index;
  std::vector<std::string> calls;
  const char* stored;
};
void PrintTo(const CropMode& c, std::ostream* out) {
  *out << c.name;
}

class CropModeTest : public PresenterTest, public ::testing::WithParamInterface<CropMode> {};

TEST_P(CropModeTest, SendsAutomaticBeforeManualAndStoresTheText) {
  Start();
  camera_.open_result = 1;  // sent even though the last open failed
  presenter_.ChooseCropMode(GetParam().index);
  EXPECT_EQ(camera_.calls, GetParam().calls);
  EXPECT_EQ(settings_.values["CaiQie"], GetParam().stored);
}

// Index -1 stands for no selection: nothing is sent, and an empty text replaces the stored mode.
INSTANTIATE_TEST_SUITE_P(
    Crop, CropModeTest,
    ::testing::Values(CropMode{"None", 0, {"SetAutoCrop(0)", "SetManualCrop(0)"}, "不裁切"},
                      CropMode{"Automatic", 1, {"SetAutoCrop(1)", "SetManualCrop(0)"}, "自动裁切"},
                      CropMode{"Manual", 2, {"SetAutoCrop(0)", "SetManualCrop(1)"}, "手动裁切"},
                      CropMode{"NoneSelected", -1, {}, ""}),
    test_support::CaseName());

TEST_F(PresenterTest, ViewButtonsCallTheirOperationsAndClosingReportsIt) {
  Start();
  presenter_.ZoomIn();
  presenter_.ZoomOut();
  presenter_.RotateLeft();
  presenter_.RotateRight();
  presenter_.FitToWindow();
  presenter_.ActualSize();
  presenter_.ShowImageSettings();
  presenter_.Close();
  EXPECT_THAT(camera_.calls, ElementsAre("ZoomEnlarge()", "ZoomShrink()", "RotateLeft()",
                                         "RotateRight()", "FitToWindow()", "ActualSize()",
                                         "ShowSettingsDialog()", "CloseDevice()"));
  // The status list still holds the message from start-up, so the last entry is the one to check.
  EXPECT_EQ(view_.status.back(), texts::kClosed);
}

}  // namespace
}  // namespace docsnap::testing
