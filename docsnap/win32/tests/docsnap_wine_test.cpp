// DocSnap.exe under Wine with the substitute camera control registered: start-up, capture, the two
// joins, the card, deletion and clearing with their confirmations, no camera, and a screenshot.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docsnap/win32/docsnap_commands.h"
#include "docsnap/win32/picture_strip.h"
#include "image/jpeg.h"
#include "platform/win32/wide_text.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/program_windows.h"

namespace docsnap {
namespace {

namespace fs = std::filesystem;
using platform::win32::Narrow;
using platform::win32::Wide;
using test_support::Eventually;

// Upper limits for polling, not fixed delays. The failure messages further down spell them out as
// "20 s" and "15 s", so a change here has to be repeated there.
constexpr DWORD kStartMilliseconds = 20000;
constexpr DWORD kStepMilliseconds = 15000;

// Device0 lists 800*600 first, and the tests that start without a SysPar.ini count on that size:
// the joined widths and heights below are all worked out from 800 × 600.
constexpr char kTwoCameras[] =
    "[Camera]\nDevices=2\n"
    "[Device0]\nName=Veltro DocCam S500\nFormatKinds=1\nResolutions1=800*600,640*480\n"
    "[Device1]\nName=Second Camera\nFormatKinds=2\nResolutions2=320*240\n";

// A control's text through a bounded message: the window belongs to another process.
std::wstring TextOf(HWND window) {
  // 4096 characters is also the limit given with WM_GETTEXT, so longer text comes back cut off.
  wchar_t text[4096] = {};
  DWORD_PTR copied = 0;
  // Windows carries the WM_GETTEXT buffer across the process boundary, whereas GetWindowTextW does
  // not fetch a control's text from another process. The timeout keeps a hung program from hanging
  // the test.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                           5000, &copied)) {
    // Returned as ordinary text, so a comparison fails and the failure message shows why.
    return L"<no answer to WM_GETTEXT within 5 s>";
  }
  return std::wstring(text, copied);
}

// A program folder with DocSnap.exe and the substitute control beside its DocCamera.ini, the
// control registered from there; DocSnap started in it.
class DocSnapTest : public ::testing::Test {
 protected:
  DocSnapTest() : folder_("docsnap") {}

  // Comes before Start, which runs the copy made here. Returns void because the ASSERT_ macros
  // require that of the function they stand in.
  void Install(const std::string& camera_ini) {
    // The path already ends in a separator, so file names are appended directly.
    const std::wstring app = Wide(folder_.windows_path());
    ASSERT_TRUE(CopyFileW(Wide(test_support::WinePath(DOCSNAP_PATH)).c_str(),
                          (app + L"DocSnap.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Wide(test_support::WinePath(DOC_CAMERA_SUBSTITUTE_PATH)).c_str(),
                          (app + L"DocCameraSubstitute.dll").c_str(), FALSE));
    folder_.Write("DocCamera.ini", camera_ini);
    control_ = std::make_unique<test_support::RegisteredComServer>(folder_.windows_path() +
                                                                   "DocCameraSubstitute.dll");
    ASSERT_TRUE(control_->registered()) << "regsvr32 failed";
  }

  // SysPar.ini and the DocSnap folder have to be prepared before this call if start-up is to see
  // them. The three window handles are looked up once and serve until Close.
  void Start() {
    program_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{folder_.windows_path() + "DocSnap.exe"});
    window_ = test_support::WaitForWindow(program_->id(), L"图像拍摄", kStartMilliseconds);
    ASSERT_NE(window_, nullptr) << "no window 图像拍摄 within 20 s";
    strip_ = test_support::FindChildByClass(window_, kPictureStripClass);
    status_ = test_support::FindChildByClass(window_, L"msctls_statusbar32");
    ASSERT_NE(strip_, nullptr);
    ASSERT_NE(status_, nullptr);
  }

  // Waits for the status bar to read `text`.
  void ExpectStatus(const std::wstring& text) {
    // The text is read anew on each poll and once more for the failure message, which may
    // therefore show a later state than the last comparison.
    EXPECT_TRUE(Eventually([&] { return TextOf(status_) == text; }, kStepMilliseconds))
        << "status bar: " << Narrow(TextOf(status_)) << ", waited 15 s for " << Narrow(text);
  }

  // Posted, not sent: a command that opens a message box would hold a sent message until the box
  // is answered, and Answer could never run. It returns before the command has taken effect, so
  // callers wait for a visible result. BN_CLICKED is 0, which makes the same wParam fit buttons
  // and menu items.
  void Press(int command) {
    ASSERT_TRUE(PostMessageW(window_, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0));
  }

  // Answers the next message box "系统提示", which must say `text`, with `button`.
  void Answer(const std::wstring& text, int button = IDOK) {
    HWND box = nullptr;
    ASSERT_TRUE(Eventually(
        [&] {
          // A wait of 0 leaves the repeating to Eventually, which also tests that the box is
          // visible.
          box = test_support::WaitForWindow(program_->id(), L"系统提示", 0);
          return box != nullptr && IsWindowVisible(box);
        },
        kStepMilliseconds))
        << "waited 15 s for a message box saying " << Narrow(text);
    // 0xFFFF is the control ID of a message box's text. A mismatch is only an EXPECT, so the box
    // is still closed and the program is not left blocked.
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), text);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    // Consecutive boxes share one title. Without waiting for this one to vanish, the next Answer
    // could find it again.
    ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }, kStepMilliseconds))
        << "the message box did not close within 15 s";
  }

  // The strip answers WM_GETTEXT with its file names, each ended by a line break.
  // "a.jpg\r\nb.jpg\r\n" gives breaks at 5 and 12, so the names start at 0 and 7; the search from
  // 14 finds nothing and ends the loop.
  std::vector<std::string> StripNames() {
    std::vector<std::string> names;
    std::string text = Narrow(TextOf(strip_));
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      names.push_back(text.substr(start, end - start));
    }
    return names;
  }

  // `count` is the total listed, not the number added.
  void WaitForStripSize(std::size_t count) {
    ASSERT_TRUE(Eventually([&] { return StripNames().size() == count; }, kStepMilliseconds))
        << "the strip lists " << StripNames().size() << " pictures, waited 15 s for " << count;
  }

  // Lists whatever the folder holds, joined pictures included. The folder must exist, or the
  // iterator throws.
  std::vector<std::string> Pictures() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path() / "DocSnap")) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes lists comparable with each other and with
    // StripNames.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string PicturePath(const std::string& name) const {
    return folder_.windows_path() + "DocSnap\\" + name;
  }

  // Captures one picture and waits for the strip to list `count`.
  void Capture(std::size_t count) {
    Press(command::btnPaizhao);
    WaitForStripSize(count);
  }

  // Raw bytes in the ANSI code page, which is why expected Chinese values are written as \x
  // escapes.
  std::string Settings() const { return folder_.Read("SysPar.ini"); }

  // Any exit code passes; only a program still running at the limit fails.
  void Close() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program_->WaitForExit(std::chrono::milliseconds(kStepMilliseconds)).has_value())
        << "DocSnap did not end within 15 s of WM_CLOSE";
  }

  // Members are destroyed in reverse order: the program first, then the control's registration,
  // and last the folder both were given paths in.
  test_support::SharedFolder folder_;
  std::unique_ptr<test_support::RegisteredComServer> control_;
  std::unique_ptr<test_support::ChildProcess> program_;
  HWND window_ = nullptr;
  HWND strip_ = nullptr;
  HWND status_ = nullptr;
};

// The saved name differs from the device's only in case: it still selects Veltro DocCam S500 and
// is rewritten in the device's spelling. 4000*3000 is not among its sizes, so the first one,
// 800*600, replaces it, and the absent CaiQie is added.
TEST_F(DocSnapTest, StartUpEmptiesTheFolderReplacesAStaleResolutionAndOpensTheDevice) {
  Install(kTwoCameras);
  folder_.Write("DocSnap/20200101000000.jpg", "earlier run");
  folder_.Write("SysPar.ini", "[DocSnap]\r\nDevName=veltro doccam s500\r\nDevRes=4000*3000\r\n");
  Start();
  // Doubles as the signal that start-up has got as far as the camera; the folder and SysPar.ini
  // are examined only after it.
  ExpectStatus(L"开启设备成功!");
  EXPECT_TRUE(Pictures().empty());
  // The effective choice, written in the ANSI code page (GBK).
  EXPECT_EQ(Settings(),
            "[DocSnap]\r\nDevName=Veltro DocCam S500\r\nDevRes=800*600\r\nCaiQie=\xB2\xBB\xB2\xC3"
            "\xC7\xD0\r\n");
  Close();
}

TEST_F(DocSnapTest, CaptureWritesAJpegAtTheChosenResolutionAndListsIt) {
  Install(kTwoCameras);
  Start();
  ExpectStatus(L"开启设备成功!");
  Capture(1);
  // An ASSERT, because Pictures()[0] is read below.
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(StripNames(), Pictures());
  const image::RgbImage picture = image::ReadJpegFile(PicturePath(Pictures()[0]));
  EXPECT_EQ(picture.width, 800);
  EXPECT_EQ(picture.height, 600);
  Close();
}

TEST_F(DocSnapTest, JoinsTheFirstTwoSideBySideThenAfterClearingOneAboveTheOther) {
  Install(kTwoCameras);
  Start();
  ExpectStatus(L"开启设备成功!");
  Capture(1);
  Capture(2);
  const HWND horizontal = GetDlgItem(window_, command::rbtn_2);
  // BM_SETCHECK does not clear the other radio button of a group, so both are set explicitly.
  // Sending instead of posting has both states in place before the join command is posted.
  SendMessageTimeoutW(GetDlgItem(window_, command::rbtn_1), BM_SETCHECK, BST_UNCHECKED, 0,
                      SMTO_BLOCK, 5000, nullptr);
  SendMessageTimeoutW(horizontal, BM_SETCHECK, BST_CHECKED, 0, SMTO_BLOCK, 5000, nullptr);
  Press(command::btnComPic);
  Answer(L"合并完成！");
  // Two sources plus the joined file: this join keeps its sources.
  WaitForStripSize(3);
  // Lists the folder anew on each call. With no joined file it returns an empty image, so the size
  // checks fail instead of dereferencing end().
  const auto joined = [this] {
    const std::vector<std::string> names = Pictures();
    const auto it = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return name.ends_with("combin.jpg");
    });
    return it == names.end() ? image::RgbImage() : image::ReadJpegFile(PicturePath(*it));
  };
  // Side by side the widths add up: 2 × 800 = 1600, and the height stays 600.
  EXPECT_EQ(joined().width, 1600);
  EXPECT_EQ(joined().height, 600);

  // "清空": Cancel keeps everything; OK deletes what the strip lists.
  Press(command::menu_ClearFile);
  Answer(L"确定清空所有拍摄的文件？", IDCANCEL);
  EXPECT_EQ(Pictures().size(), 3u);
  Press(command::menu_ClearFile);
  Answer(L"确定清空所有拍摄的文件？");
  WaitForStripSize(0);
  EXPECT_TRUE(Pictures().empty());

  SendMessageTimeoutW(horizontal, BM_SETCHECK, BST_UNCHECKED, 0, SMTO_BLOCK, 5000, nullptr);
  SendMessageTimeoutW(GetDlgItem(window_, command::rbtn_1), BM_SETCHECK, BST_CHECKED, 0, SMTO_BLOCK,
                      5000, nullptr);
  Capture(1);
  Capture(2);
  Press(command::btnComPic);
  Answer(L"合并完成！");
  WaitForStripSize(3);
  // The clearing removed the first joined file, so only the new one can be found. Stacked, the
  // heights add up: 2 × 600 = 1200.
  EXPECT_EQ(joined().width, 800);
  EXPECT_EQ(joined().height, 1200);
  Close();
}

TEST_F(DocSnapTest, DeleteRemovesTheSelectedPictureAfterItsConfirmation) {
  Install(kTwoCameras);
  Start();
  ExpectStatus(L"开启设备成功!");
  Capture(1);
  Capture(2);
  // Remembered before the deletion, since the strip's positions change with it.
  const std::string second = StripNames()[1];
  // A click on the second column selects it.
  SendMessageTimeoutW(strip_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 30), SMTO_BLOCK, 5000,
                      nullptr);
  Press(command::menu_DelFile);
  Answer(L"确定删除选定的文件？", IDCANCEL);
  EXPECT_EQ(Pictures().size(), 2u);
  Press(command::menu_DelFile);
  Answer(L"确定删除选定的文件？");
  WaitForStripSize(1);
  EXPECT_NE(StripNames()[0], second);
  EXPECT_FALSE(fs::exists(folder_.path() / "DocSnap" / second));
  Close();
}

TEST_F(DocSnapTest, CardJoinsItsOwnTwoSidesAndLeavesEarlierPicturesAlone) {
  Install(kTwoCameras);
  Start();
  ExpectStatus(L"开启设备成功!");
  Capture(1);
  Capture(2);
  const std::vector<std::string> earlier = Pictures();
  Press(command::btnPaiID);
  Answer(L"请先放身份证的正面后点击【确定】！");
  Answer(L"请更换成身份证的反面后点击【确定】！");
  // Two earlier pictures plus the joined card make 3: the two separate sides are gone once they
  // are joined.
  WaitForStripSize(3);
  const std::vector<std::string> now = Pictures();
  ASSERT_EQ(now.size(), 3u);
  for (const std::string& name : earlier) {
    EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name << " was deleted";
  }
  const auto joined = std::find_if(
      now.begin(), now.end(), [](const std::string& name) { return name.ends_with("combin.jpg"); });
  ASSERT_NE(joined, now.end());
  // Both sides automatically cropped to the page (80 % of 800 × 600), one above the other.
  const image::RgbImage card = image::ReadJpegFile(PicturePath(*joined));
  // 80 % of 800 is 640; 80 % of 600 is 480, and two sides stacked give 960.
  EXPECT_EQ(card.width, 640);
  EXPECT_EQ(card.height, 960);
  Close();
}

TEST_F(DocSnapTest, WithoutACameraNothingOpensAndTheCardStopsAfterTheFailedCapture) {
  Install("[Camera]\nDevices=0\n");
  folder_.Write("SysPar.ini",
                "[DocSnap]\r\nDevName=Old\r\nDevRes=800*600\r\nCaiQie=\xCA\xD6"
                "\xB6\xAF\xB2\xC3\xC7\xD0\r\n");
  Start();
  // No status text appears without a camera, so the emptied DevName is the sign to wait for; the
  // seeded "DevName=Old" does not match it. CaiQie keeps its saved value.
  ASSERT_TRUE(Eventually([&] { return Settings().find("DevName=\r\n") != std::string::npos; },
                         kStepMilliseconds))
      << "SysPar.ini after 15 s: " << Settings();
  EXPECT_EQ(Settings(),
            "[DocSnap]\r\nDevName=\r\nDevRes=\r\nCaiQie=\xCA\xD6\xB6\xAF\xB2\xC3\xC7"
            "\xD0\r\n");
  EXPECT_EQ(TextOf(status_), L"");
  Press(command::btnPaiID);
  Answer(L"请先放身份证的正面后点击【确定】！");
  // This box follows the first prompt directly: the failed capture ends the card before the
  // reverse side is asked for.
  Answer(L"拍摄失败！");
  EXPECT_TRUE(Pictures().empty());
  Close();
}

TEST_F(DocSnapTest, AnOpenThatRaisesAnErrorIsReportedInTheStatusBar) {
  Install(
      "[Camera]\nDevices=1\n[Device0]\nName=Busy\nFormatKinds=1\nResolutions1=640*480\n"
      "OpenRaises=1\n");
  Start();
  ExpectStatus(L"开启设备失败!");
  Close();
}

// The control's join fails without a word: both card sides stay and each join reports the failure.
TEST_F(DocSnapTest, AJoinThatWritesNothingKeepsTheSourcesAndSaysSo) {
  // The added text needs its own [Camera] header, since kTwoCameras ends inside [Device1] and the
  // key would otherwise belong to that section.
  Install(std::string(kTwoCameras) + "[Camera]\nCombineWrites=0\n");
  Start();
  ExpectStatus(L"开启设备成功!");
  Press(command::btnPaiID);
  Answer(L"请先放身份证的正面后点击【确定】！");
  Answer(L"请更换成身份证的反面后点击【确定】！");
  Answer(L"合并失败！未生成合并后的图片，原图片已保留。");
  EXPECT_EQ(Pictures().size(), 2u);
  WaitForStripSize(2);
  // The two kept card sides now serve as sources for the ordinary join, which must leave them
  // alone as well.
  Press(command::btnComPic);
  Answer(L"合并失败！未生成合并后的图片，原图片已保留。");
  EXPECT_EQ(Pictures().size(), 2u);
  Sleep(1000);  // both thumbnails drawn
  const std::string shot = test_support::TestLogFolder() + "\\docsnap_failed_join.bmp";
  EXPECT_TRUE(test_support::SaveWindowPicture(window_, shot)) << shot;
  Close();
}

// A file where the picture folder belongs: the status bar's second panel says so, and the camera
// opens all the same.
TEST_F(DocSnapTest, APictureFolderThatCannotBeMadeIsShownInTheStatusBar) {
  Install(kTwoCameras);
  // A plain file under this name blocks the folder's creation. Pictures() cannot be used in this
  // test, as there is no directory to list.
  folder_.Write("DocSnap", "a file in the folder's place");
  Start();
  ExpectStatus(L"开启设备成功!");
  const auto second_panel_length = [&] {
    DWORD_PTR answer = 0;
    // Panels count from 0, so 1 is the second. Only the length is asked for: Windows does not
    // carry the buffer of SB_GETTEXTW across processes. The low word of the answer is the length,
    // the high word the drawing style.
    SendMessageTimeoutW(status_, SB_GETTEXTLENGTHW, 1, 0, SMTO_BLOCK, 5000, &answer);
    return LOWORD(answer);
  };
  EXPECT_TRUE(Eventually([&] { return second_panel_length() > 10; }, kStepMilliseconds))
      << "the second panel stayed empty for 15 s";
  Sleep(500);  // the status bar repainted
  const std::string shot = test_support::TestLogFolder() + "\\docsnap_folder_failure.bmp";
  EXPECT_TRUE(test_support::SaveWindowPicture(window_, shot)) << shot;
  Close();
}

TEST_F(DocSnapTest, ScreenshotOfAFilledStrip) {
  Install(kTwoCameras);
  Start();
  ExpectStatus(L"开启设备成功!");
  // Each capture waits for its own total before the next is posted, so the nine commands do not
  // pile up.
  for (std::size_t count = 1; count <= 9; ++count) Capture(count);
  Sleep(1500);  // the last thumbnails drawn, the live picture moved on
  const std::string shot = test_support::TestLogFolder() + "\\docsnap_window.bmp";
  // The picture is saved for a person to look at; the test checks only that saving worked.
  EXPECT_TRUE(test_support::SaveWindowPicture(window_, shot)) << shot;
  Close();
}

}  // namespace
}  // namespace docsnap
