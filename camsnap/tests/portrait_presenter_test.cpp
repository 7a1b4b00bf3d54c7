// The webcam window's logic with a recording view and a scripted capture source over real files:
// the start, the grab and cut, the drag, the save with each filter and the hand-back.
#include "camsnap/portrait_presenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "camsnap/camsnap_texts.h"
#include "camsnap/portrait_image.h"
#include "camsnap/test_picture.h"
#include "camsnap/tests/printers.h"
#include "image/dib.h"
#include "platform/console_text.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace camsnap {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

// Drives a PortraitPresenter by plain calls, without window or camera: ScriptedCapture writes a
// prepared frame to disk, and RecordingView answers from preset fields and keeps what it was told.
// A test sets those fields, calls the presenter, then compares the view's record, the capture's
// state or the files in the fixture's scratch folder. Start has to come before TakePicture, since
// the scripted source saves no frame until its driver is open, and a save or hand-back writes
// nothing until a grab has succeeded.
struct Message {
  std::string text;
  std::string caption;
  bool operator==(const Message&) const = default;
};

// Found by googletest through the argument's namespace, so a failed comparison prints caption and
// text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << m.caption << ": " << m.text;
}

// Stands in for the window without blocking: the modal calls return at once. Set `dropped_at`
// before a drag and `save_choice` before a save.
class RecordingView final : public PortraitView {
 public:
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
  }
  Rect CutFrame() const override { return cut_frame; }
  void MoveCutFrame(Rect frame) override { cut_frame = frame; }
  // Puts the frame where the user let go, even off the picture; bringing it back is left to the
  // presenter's MoveCutFrame.
  void DragCutFrame() override { cut_frame = dropped_at; }
  void ShowPortrait(const image::RgbImage& portrait) override { shown = portrait; }
  std::optional<SaveChoice> AskSaveFile() override { return save_choice; }
  // Only notes the request, so the view can still be inspected after a hand-back.
  void Close() override { closed = true; }

  std::vector<Message> messages;
  Rect cut_frame = kStartCutFrame;
  Rect dropped_at;
  // Empty until the first portrait is shown, and then the latest one, so a failed grab can be told
  // by its staying unchanged.
  std::optional<image::RgbImage> shown;
  // Empty stands for a cancelled dialog, which is also the default.
  std::optional<SaveChoice> save_choice;
  bool closed = false;
};

// Keeps just enough driver state for the order of calls to matter: frames and dialogs need an open
// driver, and the three failure switches must be set before Start.
class ScriptedCapture final : public VideoCapture {
 public:
  bool SelectDriver(int index) override {
    selected = index;
    return driver_installed;
  }
  void OpenDriver() override {
    // A missing driver fails here as well as in SelectDriver, so the failure shows up whether or
    // not the caller looks at SelectDriver's result.
    if (!driver_installed || fail_open) throw CaptureError("no driver");
    open = true;
  }
  void StartPreview() override {
    if (fail_preview) throw CaptureError("no preview");
    previewing = true;
  }
  bool ShowFormatDialog() override { return open; }
  bool ShowSourceDialog() override { return open; }
  bool SaveFrame(const std::string& path) override {
    if (!open) return false;
    // The bytes go out unchecked, so a broken `frame_file` still counts as a saved frame and fails
    // only when it is read back.
    std::ofstream(fs::path(path), std::ios::binary) << frame_file;
    return true;
  }
  void CloseDriver() override { open = previewing = false; }

  bool driver_installed = true;
  bool fail_open = false;
  bool fail_preview = false;
  // -1 means no driver was asked for, which keeps it apart from driver 0.
  int selected = -1;
  bool open = false;
  bool previewing = false;
  std::string frame_file = image::EncodeBmp(TestPicture({320, 240}));
};

// Gives each test its own folder, with "app" as the program folder and the return file beside it.
class PortraitPresenterTest : public ::testing::Test {
 protected:
  // The presenter is built before the body empties and creates the folder, so its constructor must
  // not rely on files there. The program folder is passed with its closing separator, as the
  // presenter requires. A parameterised test's name contains a slash, which puts its folder one
  // level deeper; create_directories makes the levels in between.
  PortraitPresenterTest()
      : folder_(fs::temp_directory_path() /
                ("camsnap-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))),
        presenter_(capture_, view_, (folder_ / "app/").string(),
                   (folder_ / "mypictemp.bmp").string()) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "app");
  }
  ~PortraitPresenterTest() override { fs::remove_all(folder_); }

  fs::path ReturnFile() const { return folder_ / "mypictemp.bmp"; }
  // Returns void because ASSERT_TRUE can only be used in such a function.
  void StartAndGrab() {
    presenter_.Start();
    presenter_.TakePicture();
    ASSERT_TRUE(presenter_.HasPortrait());
  }

  // Members are initialised in this order: the presenter comes last because it takes paths made
  // from `folder_` and references to the other two.
  fs::path folder_;
  ScriptedCapture capture_;
  RecordingView view_;
  PortraitPresenter presenter_;
};

// The wording is spelled out here, so a changed text in the program fails the tests that compare
// with it.
const Message kCannotOpen{"无法打开摄像头！确认是否安装？", "打开设备"};
const Message kGrabFailed{"拍摄失败！", "拍照"};
const Message kNoPicture{"没有图片来源！", "保存图片"};

TEST_F(PortraitPresenterTest, StartRemovesAnEarlierPortraitAndOpensDriverZero) {
  std::ofstream(ReturnFile()) << "from an earlier run";
  presenter_.Start();
  EXPECT_FALSE(fs::exists(ReturnFile()));
  EXPECT_EQ(capture_.selected, 0);
  EXPECT_TRUE(capture_.open);
  EXPECT_TRUE(capture_.previewing);
  EXPECT_TRUE(view_.messages.empty());
  presenter_.Close();
  EXPECT_FALSE(capture_.open);
}

struct CameraFailure {
  const char* name;
  bool installed;
  bool fail_open;
  bool fail_preview;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const CameraFailure& c, std::ostream* out) {
  *out << c.name;
}

class CameraFailureTest : public PortraitPresenterTest,
                          public ::testing::WithParamInterface<CameraFailure> {};

// Each way of failing must give exactly one message, whichever step of the start it comes from.
TEST_P(CameraFailureTest, IsReportedAndTheWindowStaysWithoutAGrab) {
  capture_.driver_installed = GetParam().installed;
  capture_.fail_open = GetParam().fail_open;
  capture_.fail_preview = GetParam().fail_preview;
  capture_.open = false;
  presenter_.Start();
  EXPECT_EQ(view_.messages, std::vector<Message>{kCannotOpen});
  EXPECT_FALSE(view_.closed);
  // In the preview case the scripted driver is already open when the failure comes, so the grab is
  // tried only if the driver is closed by now.
  if (!capture_.open) {
    presenter_.TakePicture();
    EXPECT_EQ(view_.messages.back(), kGrabFailed);
    EXPECT_FALSE(view_.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Start, CameraFailureTest,
                         ::testing::Values(CameraFailure{"NoDriver", false, false, false},
                                           CameraFailure{"DriverDoesNotConnect", true, true, false},
                                           CameraFailure{"PreviewDoesNotStart", true, false, true}),
                         test_support::CaseName());

// The expected portrait is cut from the file on disk, which ties the preview to Capture.bmp. At
// 320 x 240 the cut frame's numbers are the frame's own pixels.
TEST_F(PortraitPresenterTest, GrabWritesCaptureBmpAndShowsThePortrait) {
  StartAndGrab();
  const image::RgbImage frame =
      image::DecodeDib(ScratchFolder::Read(platform::PathUtf8(folder_ / "app" / "Capture.bmp")));
  ASSERT_TRUE(view_.shown);
  EXPECT_EQ(*view_.shown, CutRegion(frame, kStartCutFrame));
  EXPECT_TRUE(view_.messages.empty());
}

// The frame is twice the preview's size, so the cut frame {111, 52, 102, 136} doubles to {222,
// 104, 204, 272} and is then shrunk to 102 x 136.
TEST_F(PortraitPresenterTest, GrabOfALargerFrameTakesTheViewfindersRegion) {
  capture_.frame_file = image::EncodeBmp(TestPicture({640, 480}));
  StartAndGrab();
  EXPECT_EQ(*view_.shown,
            ZoomImage(CutRegion(TestPicture({640, 480}), {222, 104, 204, 272}), 102, 136));
}

TEST_F(PortraitPresenterTest, UnreadableFrameIsAFailedGrabAndKeepsTheEarlierPortrait) {
  StartAndGrab();
  const image::RgbImage earlier = *view_.shown;
  capture_.frame_file = "BM and nothing more";
  presenter_.TakePicture();
  EXPECT_EQ(view_.messages, std::vector<Message>{kGrabFailed});
  EXPECT_EQ(*view_.shown, earlier);
  // The hand-back writes the portrait still held from the first grab, although Capture.bmp now
  // contains the unreadable bytes.
  presenter_.ReturnPortrait();
  EXPECT_EQ(image::DecodeDib(ScratchFolder::Read(platform::PathUtf8(ReturnFile()))), earlier);
}

TEST_F(PortraitPresenterTest, DraggedFrameIsKeptOnThePictureAndUsedByTheNextGrab) {
  presenter_.Start();
  // With a width of 102 the left edge can be at most 320 - 102 = 218, so 250 becomes 218, and the
  // top goes from -40 to 0.
  view_.dropped_at = {250, -40, 102, 136};
  presenter_.DragCutFrame();
  EXPECT_EQ(view_.cut_frame, (Rect{218, 0, 102, 136}));
  presenter_.TakePicture();
  EXPECT_EQ(*view_.shown, CutRegion(TestPicture({320, 240}), {218, 0, 102, 136}));
}

TEST_F(PortraitPresenterTest, NothingToSaveOrHandBackBeforeAGrab) {
  presenter_.Start();
  // A file is chosen, so that a missing p.jpg cannot be put down to a cancelled dialog.
  view_.save_choice = SaveChoice{(folder_ / "p.jpg").string(), false};
  presenter_.SavePortraitAs();
  presenter_.ReturnPortrait();
  EXPECT_EQ(view_.messages, (std::vector<Message>{kNoPicture, kNoPicture}));
  EXPECT_FALSE(fs::exists(ReturnFile()));
  EXPECT_FALSE(fs::exists(folder_ / "p.jpg"));
  EXPECT_FALSE(view_.closed);
}

TEST_F(PortraitPresenterTest, HandBackWritesTheBmpAndCloses) {
  StartAndGrab();
  presenter_.ReturnPortrait();
  EXPECT_TRUE(view_.closed);
  EXPECT_EQ(image::DecodeDib(ScratchFolder::Read(platform::PathUtf8(ReturnFile()))), *view_.shown);
}

TEST_F(PortraitPresenterTest, HandBackThatCannotBeWrittenIsReportedAndTheWindowStays) {
  fs::create_directory(ReturnFile());  // a folder of that name: no file can be made there
  StartAndGrab();
  presenter_.ReturnPortrait();
  EXPECT_FALSE(view_.closed);
  // One message in all: the start says nothing about the folder, and the hand-back reports once.
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].caption, "保存图片");
  EXPECT_NE(view_.messages[0].text.find(ReturnFile().string()), std::string::npos)
      << view_.messages[0].text;
  EXPECT_TRUE(fs::is_directory(ReturnFile()));
}

struct SaveCase {
  const char* name;
  const char* file;
  bool bitmap;
  const char* magic;  // the first bytes written
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveAsTest : public PortraitPresenterTest, public ::testing::WithParamInterface<SaveCase> {};

// The filter alone decides the format; the third case gets JPEG data under a .bmp name.
TEST_P(SaveAsTest, WritesTheChosenFiltersFormat) {
  StartAndGrab();
  const fs::path path = folder_ / GetParam().file;
  view_.save_choice = SaveChoice{path.string(), GetParam().bitmap};
  presenter_.SavePortraitAs();
  const std::string bytes = ScratchFolder::Read(platform::PathUtf8(path));
  EXPECT_EQ(bytes.substr(0, 2), GetParam().magic);
  // Only the bitmap is compared pixel by pixel, since JPEG does not keep the exact values.
  if (GetParam().bitmap) {
    EXPECT_EQ(image::DecodeDib(bytes), *view_.shown);
  }
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_FALSE(view_.closed);
  EXPECT_FALSE(fs::exists(ReturnFile()));
}

INSTANTIATE_TEST_SUITE_P(Filters, SaveAsTest,
                         ::testing::Values(SaveCase{"Jpeg", "portrait.jpg", false, "\xff\xd8"},
                                           SaveCase{"Bitmap", "portrait.bmp", true, "BM"},
                                           SaveCase{"JpegUnderAnyName", "portrait.bmp", false,
                                                    "\xff\xd8"}),
                         test_support::CaseName());

TEST_F(PortraitPresenterTest, CancelledSaveWritesNothing) {
  StartAndGrab();
  // `save_choice` was never set, so the dialog counts as cancelled.
  presenter_.SavePortraitAs();
  // Only the program folder with the frame grab.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "app"), fs::directory_iterator()), 1);
  EXPECT_TRUE(view_.messages.empty());
}

TEST_F(PortraitPresenterTest, SaveThatCannotBeWrittenIsReported) {
  StartAndGrab();
  // The folder "missing" is never created, so no file can be opened in it.
  view_.save_choice = SaveChoice{(folder_ / "missing" / "p.jpg").string(), false};
  presenter_.SavePortraitAs();
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].caption, "保存图片");
  EXPECT_FALSE(view_.closed);
}

#if !defined(_WIN32)
struct CutShortCase {
  const char* name;
  bool earlier;    // a file of that name is there before
  bool hand_back;  // "确定返回" rather than "另存为..."
};
void PrintTo(const CutShortCase& c, std::ostream* out) {
  *out << c.name;
}

class CutShortWriteTest : public PortraitPresenterTest,
                          public ::testing::WithParamInterface<CutShortCase> {};

// A write that stops half-way (here: a file size limit of 1000 bytes in a child process) leaves
// the target as it was, so that no caller takes a cut-off file for a confirmed portrait.
TEST_P(CutShortWriteTest, LeavesTheTargetAsItWas) {
  const CutShortCase& c = GetParam();
  const fs::path target = c.hand_back ? ReturnFile() : folder_ / "saved.bmp";
  StartAndGrab();
  // After the start, which deletes an earlier return file.
  if (c.earlier) std::ofstream(target) << "an earlier portrait";
  // Used by the save cases only; a hand-back does not ask for a file.
  view_.save_choice = SaveChoice{target.string(), true};
  // Runs in the child process, where failed expectations would not reach the parent's results, so
  // the exit code tells what went wrong: 2 the limit was not set, 3 wrong messages or a closed
  // window, 4 a changed target, 5 a left-over .part file. _Exit also skips the fixture's
  // destructor, leaving the folder for the parent to remove.
  const auto write_cut_short = [&] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of ending us
    // Set only after the grab, whose frame file is itself far larger than 1000 bytes.
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    if (c.hand_back) {
      presenter_.ReturnPortrait();
    } else {
      presenter_.SavePortraitAs();
    }
    if (view_.closed || view_.messages.size() != 1) std::_Exit(3);
    const bool as_before =
        c.earlier ? ScratchFolder::Read(platform::PathUtf8(target)) == "an earlier portrait"
                  : !fs::exists(target);
    if (!as_before) std::_Exit(4);
    if (fs::exists(target.string() + ".part")) std::_Exit(5);
    std::_Exit(0);
  };
  // The limit and the ignored signal end with the child, so later tests write normally.
  EXPECT_EXIT(write_cut_short(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Writes, CutShortWriteTest,
                         ::testing::Values(CutShortCase{"HandBackOverAnEarlierFile", true, true},
                                           CutShortCase{"HandBackWithoutOne", false, true},
                                           CutShortCase{"SaveAsOverAnExistingFile", true, false}),
                         test_support::CaseName());
#endif

TEST_F(PortraitPresenterTest, AWholeHandBackReplacesAnEarlierFileAndLeavesNothingBeside) {
  StartAndGrab();
  // Written after the start, which would have deleted it, so the hand-back really meets an
  // existing file.
  std::ofstream(ReturnFile()) << "an earlier portrait";
  presenter_.ReturnPortrait();
  EXPECT_TRUE(view_.closed);
  EXPECT_EQ(image::DecodeDib(ScratchFolder::Read(platform::PathUtf8(ReturnFile()))), *view_.shown);
  EXPECT_FALSE(fs::exists(ReturnFile().string() + ".part"));
}

}  // namespace
}  // namespace camsnap
