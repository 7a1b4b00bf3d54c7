// CamSnap under Wine: the deliverable without a webcam, and the same window over the synthetic
// source: grab, drag of the cut frame, save with each filter, hand-back and its failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "camsnap/portrait_image.h"
#include "camsnap/test_picture.h"
#include "camsnap/tests/printers.h"
#include "image/dib.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/download_world.h"
#include "tests/support/eventually.h"
#include "tests/support/program_windows.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wine_native_server.h"

namespace camsnap {
namespace {

namespace fs = std::filesystem;
using test_support::Eventually;
using test_support::ScratchFolder;

// Runs the built programs as separate processes and works them from outside, finding windows by
// caption, class or size and driving them with messages. CamSnapRun gives each run its own program
// folder, so Capture.bmp and saved files do not mix. The return file has one fixed path shared by
// the runs, so the fixture clears it before and after each test. Presses that may open a modal box
// or end the program are posted, while those expected to finish at once go through Click, which
// waits for the handler.
const std::wstring kTitle = L"摄像头拍照";
const char kReturnFile[] = "c:\\mypictemp.bmp";
// Milliseconds: the 15 s named in some failure messages.
constexpr DWORD kWait = 15000;

void RemoveReturnFile() {
  // The path may hold a read-only file or a folder, since tests here create both. The attribute
  // goes first because it would block the delete; results are ignored, as a missing file is the
  // usual case.
  SetFileAttributesA(kReturnFile, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kReturnFile);
  RemoveDirectoryA(kReturnFile);
}

// A click handled to its end (the handler shows no box, or this times out).
bool Click(HWND button) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, kWait, &result) != 0;
}

// The window's messages handled so far, up to a bound.
bool Settled(HWND window) {
  DWORD_PTR result = 0;
  // WM_NULL does nothing itself, but it is answered only when the window's thread takes messages
  // again, after the handler it was busy with.
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kWait, &result) != 0;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  // Enumerates grandchildren too, so controls nested inside panels are found.
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The message box's text, the identifiers of its visible buttons and whether it shows an icon.
struct Box {
  std::wstring text;
  std::vector<int> buttons;
  bool icon = false;
};

Box Read(HWND box) {
  Box read;
  for (const HWND child : Children(box)) {
    // A box may hold buttons it keeps hidden; they are not offered to the user and do not count.
    if (!IsWindowVisible(child)) continue;
    const std::wstring name = ClassOf(child);
    if (_wcsicmp(name.c_str(), L"Button") == 0) {
      read.buttons.push_back(GetDlgCtrlID(child));
    } else if (_wcsicmp(name.c_str(), L"Static") == 0) {
      if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        // An icon control without an image counts as no icon.
        read.icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
      } else if (!test_support::WindowText(child).empty()) {
        read.text = test_support::WindowText(child);
      }
    }
  }
  return read;
}

// CamSnap copied into a program folder of its own and started.
class CamSnapRun {
 public:
  // The members are initialised in the order of their declaration: the folder has to exist before
  // the copy, the copy before the start, and the process before its window is looked for. A window
  // that does not appear in 30 s leaves null, which the tests assert on.
  CamSnapRun(const std::string& program, const std::vector<std::string>& args)
      : folder_("camsnap"),
        copy_(folder_.windows_path() + fs::path(program).filename().string()),
        started_(Command(Install(program, copy_), args)),
        window_(test_support::WaitForWindow(started_.id(), kTitle, 30000)) {}

  HWND window() const { return window_; }
  std::string ProgramFolder() const { return folder_.windows_path(); }
  test_support::ChildProcess& program() { return started_; }

  HWND Button(const wchar_t* text) const { return test_support::FindChildByText(window_, text); }
  // A message box of the program with this caption, within the bound.
  HWND WaitForBox(const std::wstring& caption) {
    return test_support::WaitForWindow(started_.id(), caption, kWait);
  }
  // Presses OK on the box.
  void Dismiss(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

  // pnlCapPicSource: the panel of the cut frame's size.
  HWND CutFrame() const {
    // The panel has no caption to search for, so its size of 102 x 136 identifies it; a change of
    // the start frame's size has to be made here too.
    for (const HWND child : Children(window_)) {
      RECT place;
      GetWindowRect(child, &place);
      if (ClassOf(child) == L"HrmPanel" && place.right - place.left == 102 &&
          place.bottom - place.top == 136) {
        return child;
      }
    }
    return nullptr;
  }

  Rect CutFramePlace() const {
    const HWND frame = CutFrame();
    RECT place;
    GetWindowRect(frame, &place);
    // Relative to the parent panel, so the result compares directly with kStartCutFrame wherever
    // the window stands on the screen.
    MapWindowPoints(nullptr, GetParent(frame), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
  }

  bool InMoveLoop() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Asks about the thread that owns the program's window, as the drag runs in that process and
    // not in this one.
    return GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info) &&
           (info.flags & GUI_INMOVESIZE) != 0;
  }

  // Presses a mouse button on the cut frame, moves the mouse by (dx, dy) in the system's drag and
  // lets go. False when the drag did not start or end within the bound.
  bool DragCutFrame(int dx, int dy) {
    const HWND frame = CutFrame();
    RECT place;
    GetWindowRect(frame, &place);
    const POINT start{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    // The system's move loop follows the real cursor, so the cursor is put on the frame before the
    // press.
    SetCursorPos(start.x, start.y);
    // The centre in the panel's own coordinates: 102 / 2 = 51 and 136 / 2 = 68.
    PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(51, 68));
    // Moves posted before the loop runs could be taken by the panel instead of the drag.
    if (!Eventually([&] { return InMoveLoop(); }, kWait)) return false;
    SetCursorPos(start.x + dx, start.y + dy);
    PostMessageW(frame, WM_MOUSEMOVE, MK_LBUTTON, 0);
    PostMessageW(frame, WM_LBUTTONUP, 0, 0);
    // The loop's end is not the end of the handler: the program may still put the frame back
    // inside the picture, and Settled waits for that.
    return Eventually([&] { return !InMoveLoop(); }, kWait) && Settled(window_);
  }

  // Presses 确定返回 and waits for the end of the program.
  std::optional<int> HandBack() {
    // Posted, because the program may end while handling it or may show a box.
    PostMessageW(Button(L"确定返回"), BM_CLICK, 0, 0);
    return started_.WaitForExit(std::chrono::milliseconds(kWait));
  }

 private:
  static const std::string& Install(const std::string& program, const std::string& copy) {
    CopyFileA(program.c_str(), copy.c_str(), FALSE);
    // Handing the copy's path back lets the copying happen inside the initialiser, before the
    // process starts.
    return copy;
  }
  static std::vector<std::string> Command(const std::string& program,
                                          const std::vector<std::string>& args) {
    // By convention the first argument is the program itself.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // Destroyed in reverse order, so the process object goes before the folder its program was
  // copied to.
  test_support::SharedFolder folder_;
  std::string copy_;
  test_support::ChildProcess started_;
  HWND window_;
};

class CamSnapTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveReturnFile(); }
  void TearDown() override { RemoveReturnFile(); }
};

TEST_F(CamSnapTest, WithoutAWebcamTheWindowStaysAndHasNothingToGive) {
  // A leftover file, to show that the start removes it.
  std::ofstream(kReturnFile) << "left from an earlier run";
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_PATH), {});
  ASSERT_NE(camsnap.window(), nullptr) << "no window captioned 摄像头拍照";

  const HWND cannot_open = camsnap.WaitForBox(L"打开设备");
  ASSERT_NE(cannot_open, nullptr) << "no box captioned 打开设备";
  const Box box = Read(cannot_open);
  EXPECT_EQ(box.text, L"无法打开摄像头！确认是否安装？");
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_FALSE(box.icon);
  // Checked while the box is still open: the removal does not wait for the user's answer.
  EXPECT_FALSE(fs::exists(fs::path(kReturnFile))) << "the earlier portrait was not removed";
  EXPECT_TRUE(test_support::SaveWindowPicture(
      camsnap.window(), test_support::TestLogFolder() + "\\camsnap-no-webcam.bmp"));
  camsnap.Dismiss(cannot_open);

  // An empty result means the program is still running after 500 ms.
  EXPECT_FALSE(camsnap.program().WaitForExit(std::chrono::milliseconds(500)))
      << "ended after the message";
  // The failed grab opens a modal box, so a sent click would not return until the box is
  // dismissed.
  PostMessageW(camsnap.Button(L"拍照--预览"), BM_CLICK, 0, 0);
  const HWND failed = camsnap.WaitForBox(L"拍照");
  ASSERT_NE(failed, nullptr) << "no box captioned 拍照";
  EXPECT_EQ(Read(failed).text, L"拍摄失败！");
  camsnap.Dismiss(failed);

  PostMessageW(camsnap.Button(L"确定返回"), BM_CLICK, 0, 0);
  const HWND nothing = camsnap.WaitForBox(L"保存图片");
  ASSERT_NE(nothing, nullptr) << "no box captioned 保存图片";
  EXPECT_EQ(Read(nothing).text, L"没有图片来源！");
  camsnap.Dismiss(nothing);
  // The box is gone before its handler has ended; waiting makes the check for a file cover the
  // whole handler.
  ASSERT_TRUE(Settled(camsnap.window()));
  EXPECT_FALSE(fs::exists(fs::path(kReturnFile)));

  // The dialog buttons do nothing without a driver.
  EXPECT_TRUE(Click(camsnap.Button(L"视频格式")));
  EXPECT_TRUE(Click(camsnap.Button(L"视频调整")));
  PostMessageW(camsnap.Button(L"退出"), BM_CLICK, 0, 0);
  EXPECT_EQ(camsnap.program().WaitForExit(std::chrono::milliseconds(kWait)), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(fs::path(kReturnFile)));
}

// Follows one session through two grabs with a drag between them, and compares the files the
// program writes pixel by pixel with the known picture.
TEST_F(CamSnapTest, GrabDragAndHandBackGiveTheFramedRegion) {
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_SYNTHETIC_PATH), {});
  ASSERT_NE(camsnap.window(), nullptr);
  ASSERT_TRUE(Settled(camsnap.window()));
  RECT client;
  GetClientRect(camsnap.window(), &client);
  EXPECT_EQ(client.right, 576);
  EXPECT_EQ(client.bottom, 342);

  ASSERT_TRUE(Click(camsnap.Button(L"拍照--预览"))) << "the grab did not end";
  // The grab leaves the whole frame in the program folder, before anything is cut from it.
  const image::RgbImage frame =
      image::DecodeDib(ScratchFolder::Read(camsnap.ProgramFolder() + "Capture.bmp"));
  EXPECT_EQ(frame, TestPicture({320, 240}));
  EXPECT_TRUE(test_support::SaveWindowPicture(
      camsnap.window(), test_support::TestLogFolder() + "\\camsnap-grab.bmp"));

  // Dragged down and right past the picture's corner: kept on it.
  ASSERT_EQ(camsnap.CutFramePlace(), kStartCutFrame);
  ASSERT_TRUE(camsnap.DragCutFrame(150, 150)) << "the system's drag did not run";
  // The frame stops where its far corner meets the picture's: 320 - 102 = 218 and 240 - 136 = 104.
  EXPECT_EQ(camsnap.CutFramePlace(), (Rect{218, 104, 102, 136}));
  // Grabs again, so the portrait is taken at the frame's new place.
  ASSERT_TRUE(Click(camsnap.Button(L"拍照--预览")));

  EXPECT_EQ(camsnap.HandBack(), std::optional<int>(0));
  const std::string returned = ScratchFolder::Read(kReturnFile);
  ASSERT_FALSE(returned.empty()) << "no portrait in c:\\mypictemp.bmp";
  // The source shows a still picture, so the frame decoded after the first grab also serves for
  // the second.
  EXPECT_EQ(image::DecodeDib(returned), CutRegion(frame, {218, 104, 102, 136}));
}

// The argument and the size state the same frame twice: one for the program's command line, one
// for the expected picture.
struct FrameCase {
  const char* name;
  const char* argument;
  Size frame;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

class FrameSizeTest : public CamSnapTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameSizeTest, PortraitIsWhatTheViewfinderShowed) {
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_SYNTHETIC_PATH), {GetParam().argument});
  ASSERT_NE(camsnap.window(), nullptr);
  ASSERT_TRUE(Click(camsnap.Button(L"拍照--预览")));
  EXPECT_EQ(camsnap.HandBack(), std::optional<int>(0));
  // The expected portrait comes from CutPortrait itself, so this checks that the program passes
  // the right frame and cut through its files, not the arithmetic of the cut.
  EXPECT_EQ(image::DecodeDib(ScratchFolder::Read(kReturnFile)),
            CutPortrait(TestPicture(GetParam().frame), kStartCutFrame));
}

// 640 x 480 is the preview doubled, so it fills the video area. 352 x 288 has other proportions:
// fitted to 240 rows it is about 293 wide and leaves part of the 320 columns uncovered.
INSTANTIATE_TEST_SUITE_P(Frames, FrameSizeTest,
                         ::testing::Values(FrameCase{"Vga", "640x480", {640, 480}},
                                           FrameCase{"Cif", "352x288", {352, 288}}),
                         test_support::CaseName());

struct SaveCase {
  const char* name;
  int filter;  // 1: JPEG, 2: bitmaps
  // The two bytes a file of this format begins with.
  const char* magic;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveAsTest : public CamSnapTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveAsTest, WritesTheChosenFiltersFormat) {
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_SYNTHETIC_PATH), {});
  ASSERT_NE(camsnap.window(), nullptr);
  ASSERT_TRUE(Click(camsnap.Button(L"拍照--预览")));

  PostMessageW(camsnap.Button(L"另存为..."), BM_CLICK, 0, 0);
  const HWND dialog = camsnap.WaitForBox(L"保存照片");
  ASSERT_NE(dialog, nullptr) << "no dialog captioned 保存照片";
  const HWND types = GetDlgItem(dialog, 0x470);  // the file type list
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0) << "JPEG is proposed";
  // The list counts from 0 and the filters from 1, so JPEG (1) is entry 0 and bitmaps (2) entry 1.
  // Setting the entry by message sends no notification, hence the ones that follow.
  SendMessageW(types, CB_SETCURSEL, GetParam().filter - 1, 0);
  // What the list tells its dialog when the user picks an entry.
  for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, notification),
                 reinterpret_cast<LPARAM>(types));
  }
  // The case's name doubles as the extension, as in portrait.jpg, so the dialog has none to add.
  const std::string path = camsnap.ProgramFolder() + "portrait." + GetParam().name;
  // Widens byte by byte, which is right only while the path is ASCII.
  const std::wstring name(path.begin(), path.end());
  const HWND file_name = test_support::FindChildByClass(dialog, L"Edit");
  ASSERT_NE(file_name, nullptr);
  SendMessageW(file_name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(dialog); }, kWait)) << "the dialog stayed";
  // The file is written after the dialog has returned, so the dialog's disappearance alone does
  // not mean that the file is complete.
  ASSERT_TRUE(Settled(camsnap.window()));

  const std::string bytes = ScratchFolder::Read(path);
  EXPECT_EQ(bytes.substr(0, 2), GetParam().magic);
  // JPEG is lossy, so only the bitmap can be compared pixel by pixel.
  if (GetParam().filter == 2) {
    EXPECT_EQ(image::DecodeDib(bytes), CutRegion(TestPicture({320, 240}), kStartCutFrame));
  }
  PostMessageW(camsnap.Button(L"退出"), BM_CLICK, 0, 0);
  EXPECT_EQ(camsnap.program().WaitForExit(std::chrono::milliseconds(kWait)), std::optional<int>(0));
  // Saving under a chosen name is not a hand-back: leaving with the exit button writes no return
  // file.
  EXPECT_FALSE(fs::exists(fs::path(kReturnFile)));
}

INSTANTIATE_TEST_SUITE_P(Filters, SaveAsTest,
                         ::testing::Values(SaveCase{"jpg", 1, "\xff\xd8"},
                                           SaveCase{"bmp", 2, "BM"}),
                         test_support::CaseName());

// A read-only return file from an earlier run cannot be deleted: CamSnap says so at the start
// and, when this run hands back nothing, again at the end, so that no one takes it for this run's
// portrait.
TEST_F(CamSnapTest, AnEarlierPortraitThatCannotBeDeletedIsReportedAtStartAndEnd) {
  std::ofstream(kReturnFile) << "left from an earlier run";
  // Windows refuses to delete a read-only file, which brings about the failure.
  ASSERT_TRUE(SetFileAttributesA(kReturnFile, FILE_ATTRIBUTE_READONLY));
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_SYNTHETIC_PATH), {});
  ASSERT_NE(camsnap.window(), nullptr);
  const HWND at_start = camsnap.WaitForBox(L"照片文件");
  ASSERT_NE(at_start, nullptr) << "no box captioned 照片文件 within 15 s";
  // Searching backwards from position 0 can match only at the start, so this compares the opening
  // words and leaves open what follows the line break.
  EXPECT_EQ(Read(at_start).text.rfind(L"无法删除上次留下的照片文件：c:\\mypictemp.bmp\n", 0), 0u)
      << test_support::WindowText(at_start);
  EXPECT_TRUE(test_support::SaveWindowPicture(
      at_start, test_support::TestLogFolder() + "\\camsnap-earlier-portrait.bmp"));
  camsnap.Dismiss(at_start);
  // The box at the end has the same caption, so this one has to be gone before the next search, or
  // it would be found again.
  ASSERT_TRUE(Eventually([&] { return !IsWindow(at_start); }, kWait)) << "the box stayed 15 s";

  PostMessageW(camsnap.Button(L"退出"), BM_CLICK, 0, 0);
  const HWND at_end = camsnap.WaitForBox(L"照片文件");
  ASSERT_NE(at_end, nullptr) << "no box captioned 照片文件 at the end within 15 s";
  EXPECT_EQ(Read(at_end).text,
            L"上次留下的照片文件仍无法删除，它不是本次拍摄的照片：c:\\mypictemp.bmp");
  camsnap.Dismiss(at_end);
  EXPECT_EQ(camsnap.program().WaitForExit(std::chrono::milliseconds(kWait)), std::optional<int>(0));
  // The earlier content is unchanged, so the program neither overwrote nor emptied the file.
  EXPECT_EQ(ScratchFolder::Read(kReturnFile), "left from an earlier run");
}

TEST_F(CamSnapTest, HandBackThatCannotBeWrittenIsShownAndTheWindowStays) {
  // A folder in the file's place makes the write fail; the fixture removes it afterwards.
  ASSERT_TRUE(CreateDirectoryA(kReturnFile, nullptr));  // no file can be made under that name
  CamSnapRun camsnap(test_support::WinePath(CAMSNAP_SYNTHETIC_PATH), {});
  ASSERT_NE(camsnap.window(), nullptr);
  ASSERT_TRUE(Click(camsnap.Button(L"拍照--预览")));
  PostMessageW(camsnap.Button(L"确定返回"), BM_CLICK, 0, 0);
  const HWND box = camsnap.WaitForBox(L"保存图片");
  ASSERT_NE(box, nullptr) << "no box captioned 保存图片";
  const Box read = Read(box);
  // The message opens with the path that could not be written; the reason after it is not
  // compared.
  EXPECT_EQ(read.text.rfind(L"c:\\mypictemp.bmp: ", 0), 0u) << test_support::WindowText(box);
  EXPECT_FALSE(read.icon);
  camsnap.Dismiss(box);
  // Still running a second after the box was dismissed: a failed hand-back must not end the
  // program as a successful one does.
  EXPECT_FALSE(camsnap.program().WaitForExit(std::chrono::milliseconds(1000)))
      << "the window closed without a portrait";
  EXPECT_TRUE(IsWindowVisible(camsnap.window()));
  PostMessageW(camsnap.Button(L"退出"), BM_CLICK, 0, 0);
  EXPECT_EQ(camsnap.program().WaitForExit(std::chrono::milliseconds(kWait)), std::optional<int>(0));
}

}  // namespace
}  // namespace camsnap
