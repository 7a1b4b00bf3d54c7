// The webcam window, written against the Win32 API: one class, one window procedure.
#include "camsnap/win32/main_window.h"

#include <commdlg.h>

#include <stdexcept>
#include <string>

#include "camsnap/camsnap_texts.h"
#include "camsnap/win32/picture_box.h"
#include "platform/win32/centred_window.h"
#include "platform/win32/child_control.h"
#include "platform/win32/panel.h"
#include "platform/win32/program_look.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"

namespace camsnap::win32 {

using platform::win32::CreatePanel;
using platform::win32::kPanelMouseDown;
using platform::win32::Narrow;
using platform::win32::PanelLook;
using platform::win32::PlainLook;
using platform::win32::ProgramFont;
using platform::win32::Wide;

namespace {

// Builds the one top-level window with its fixed controls and turns window messages into presenter
// calls; the presenter acts back on the window through the PortraitView overrides. Construction
// runs in a fixed order: frame, controls, the capture component inside VCap_, then the presenter
// over both. Messages that arrive before the presenter exists are therefore checked against null.
// The first showing posts the start message, and WM_CLOSE lets the presenter finish before the
// window is destroyed, which ends the message loop.
constexpr wchar_t kWindowClass[] = L"TfrmMain";
constexpr int kClientWidth = 576;
constexpr int kClientHeight = 342;
constexpr int kBottomHeight = 44;
constexpr COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF holds blue, green and red from the high byte down: 15723503 is blue 239, green 235,
// red 239.
constexpr COLORREF kGrey = 15723503;  // the panels' colour
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Button identifiers.
constexpr int btnCap = 101;
constexpr int btnSave = 102;
constexpr int btnOk = 103;
constexpr int btnVideoRule = 104;
constexpr int btnVideoSet = 105;
constexpr int btnClose = 106;

// Start runs once the window is on the screen, so its message box shows over it.
constexpr UINT kStartMessage = WM_APP + 2;
// WM_SYSCOMMAND: move by the caption.
constexpr WPARAM kMoveByCaption = 61458;

PanelLook Raised() {
  PanelLook look = PlainLook(kGrey);
  look.raised_bevel = true;
  return look;
}

// The look carries just the font handle, so the font has to outlive the panel; the fonts are
// members, released after the destructor has destroyed the window.
PanelLook Labelled(std::string_view caption, HFONT font) {
  PanelLook look = PlainLook(kWhite);
  look.caption = Wide(caption);
  look.font = font;
  return look;
}

// A new child window starts at the bottom of the Z order, so one that must cover an earlier
// sibling has to be raised.
void BringToTop(HWND window) {
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The dialog wants name and pattern pairs, each part ended by a null and the list by one more. The
// nulls are pushed one by one because they are part of the string's length here, not its end.
std::wstring SaveFilter() {
  std::wstring filter;
  for (const std::string_view part : {texts::kJpegFilterName, texts::kJpegFilterPattern,
                                      texts::kBitmapFilterName, texts::kBitmapFilterPattern}) {
    filter += Wide(part);
    filter.push_back(L'\0');
  }
  return filter;  // the final empty entry is the string's own terminator
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const CaptureFactory& make_capture,
                       const std::string& program_folder)
    : instance_(instance) {
  white_ = CreateSolidBrush(kWhite);
  platform::win32::RegisterProgramWindowClass(
      instance, kWindowClass,
      platform::win32::WindowProcedure<&MainWindow::Handle, &MainWindow::ShowError>, white_);

  font_ = ProgramFont(12);
  label_font_ = ProgramFont(16, FW_BOLD);
  button_font_ = ProgramFont(15);
  bold_button_font_ = ProgramFont(15, FW_BOLD);

  // A dialog border with the system menu around a 576 x 342 client area, centred on the screen.
  constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  constexpr DWORD kExtended = WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExtended);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const POINT origin = platform::win32::CentredOrigin(width, height);
  CreateWindowExW(kExtended, kWindowClass, Wide(texts::kTitle).c_str(), kStyle, origin.x, origin.y,
                  width, height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the main window cannot be created");
  CreateControls();
  capture_ = make_capture(VCap_);
  presenter_ = std::make_unique<PortraitPresenter>(*capture_, *this, program_folder,
                                                   std::string(texts::kReturnFile));
}

MainWindow::~MainWindow() {
  // The window goes first, while the members its messages reach are still alive. The presenter was
  // given *capture_ and so is released before it.
  if (window_ != nullptr) DestroyWindow(window_);
  presenter_.reset();
  capture_.reset();
  if (white_ != nullptr) DeleteObject(white_);
}

HWND MainWindow::Button(HWND parent, std::string_view text, int id, HFONT font, int x, int y,
                        int width, int height) {
  return platform::win32::CreateChildControl(
      instance_, parent, font,
      {L"BUTTON", text, WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON, 0, id, x, y, width, height});
}

void MainWindow::CreateControls() {
  CreatePanel(window_, Labelled(texts::kVideoLabel, label_font_.get()), 7, 4, 185, 31);
  CreatePanel(window_, Labelled(texts::kPreviewLabel, label_font_.get()), 377, 5, 185, 31);

  const HWND pnlVideo = CreatePanel(window_, Raised(), 6, 38, 337, 251);
  VCap_ = CreatePanel(pnlVideo, PlainLook(kBlack), 10, 7, kPreviewSize.width, kPreviewSize.height);
  // The viewfinder: four masks over the video leave x 91 to 247 and y 32 to 217 of pnlVideo.
  for (const RECT mask :
       {RECT{1, 3, 90, 244}, RECT{247, 2, 87, 245}, RECT{91, 2, 157, 30}, RECT{91, 217, 157, 30}}) {
    BringToTop(
        CreatePanel(pnlVideo, PlainLook(kGrey), mask.left, mask.top, mask.right, mask.bottom));
  }

  const HWND pnlPic = CreatePanel(window_, Raised(), 380, 38, 162, 169);
  imgPicPreview =
      CreatePictureBox(pnlPic, kGrey, 31, 16, kPortraitSize.width, kPortraitSize.height);

  Button(window_, texts::kButtonCapture, btnCap, bold_button_font_.get(), 382, 218, 159, 38);
  Button(window_, texts::kButtonSave, btnSave, button_font_.get(), 383, 264, 75, 25);
  Button(window_, texts::kButtonOk, btnOk, bold_button_font_.get(), 466, 264, 75, 25);

  // The cut's working area lies under the bottom bar, unseen.
  const HWND GroupBox1 = platform::win32::CreateChildControl(
      instance_, window_, font_.get(),
      {L"BUTTON", texts::kCutGroup, WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0, 16, 334, 377, 265});
  Panel1_ =
      CreatePanel(GroupBox1, PlainLook(kGrey), 10, 17, kPreviewSize.width, kPreviewSize.height);
  PanelLook cut_frame;
  cut_frame.border_width = 2;
  cut_frame.border_colour = kRed;
  cut_frame.reports_mouse_down = true;  // the press that starts dragging it
  pnlCapPicSource = CreatePanel(Panel1_, cut_frame, kStartCutFrame.left, kStartCutFrame.top,
                                kStartCutFrame.width, kStartCutFrame.height);

  const HWND pnlBottom = CreatePanel(window_, PlainLook(kWhite), 0, kClientHeight - kBottomHeight,
                                     kClientWidth, kBottomHeight);
  BringToTop(pnlBottom);
  Button(pnlBottom, texts::kButtonVideoFormat, btnVideoRule, button_font_.get(), 21, 9, 75, 25);
  Button(pnlBottom, texts::kButtonVideoSource, btnVideoSet, button_font_.get(), 133, 9, 75, 25);
  Button(pnlBottom, texts::kButtonClose, btnClose, button_font_.get(), 492, 9, 75, 25);
}

void MainWindow::Show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
}

void MainWindow::ShowMessage(const std::string& text, const std::string& caption) {
  MessageBoxW(window_, Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
}

Rect MainWindow::CutFrame() const {
  RECT place;
  GetWindowRect(pnlCapPicSource, &place);
  MapWindowPoints(nullptr, Panel1_, reinterpret_cast<POINT*>(&place), 2);
  return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

void MainWindow::MoveCutFrame(Rect frame) {
  MoveWindow(pnlCapPicSource, frame.left, frame.top, frame.width, frame.height, TRUE);
}

void MainWindow::DragCutFrame() {
  ReleaseCapture();
  SendMessageW(pnlCapPicSource, WM_SYSCOMMAND, kMoveByCaption, 0);
}

void MainWindow::ShowPortrait(const image::RgbImage& portrait) {
  SetPicture(imgPicPreview, portrait);
}

std::optional<SaveChoice> MainWindow::AskSaveFile() {
  const std::wstring filter = SaveFilter();
  const std::wstring title = Wide(texts::kSaveTitle);
  // Zero-filled, so the dialog opens with no proposed name, and after the call c_str() ends at the
  // chosen path rather than at the buffer's end.
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;  // JPEG
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = L"jpg";
  // OFN_NOCHANGEDIR keeps the process's current folder as it was, whatever folder the user browses
  // to.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  // A cancelled dialog and one that failed both come back as no choice.
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  // The dialog writes the picked filter back, counted from 1, so 2 is the bitmap entry.
  return SaveChoice{Narrow(file.c_str()), dialog.nFilterIndex == 2};
}

void MainWindow::Close() {
  // Posted, so a presenter call that asks for the close returns before the window is destroyed.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::ShowError(const std::string& text) {
  ShowMessage(text, std::string(texts::kTitle));
}

void MainWindow::FormShow() {
  if (presenter_) presenter_->Start();
}
void MainWindow::FormClose() {
  if (presenter_) presenter_->Close();
  DestroyWindow(window_);
}
void MainWindow::btnCapClick() {
  presenter_->TakePicture();
}
void MainWindow::btnSaveClick() {
  presenter_->SavePortraitAs();
}
void MainWindow::btnOkClick() {
  presenter_->ReturnPortrait();
}
void MainWindow::btnVideoRuleClick() {
  presenter_->ChooseVideoFormat();
}
void MainWindow::btnVideoSetClick() {
  presenter_->ChooseVideoSource();
}
void MainWindow::btnCloseClick() {
  Close();
}
void MainWindow::pnlCapPicSourceMouseDown() {
  presenter_->DragCutFrame();
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      window_ = window;
      break;
    case WM_COMMAND:
      if (HIWORD(wparam) != BN_CLICKED || !presenter_) break;
      switch (LOWORD(wparam)) {
        case btnCap:
          btnCapClick();
          return 0;
        case btnSave:
          btnSaveClick();
          return 0;
        case btnOk:
          btnOkClick();
          return 0;
        case btnVideoRule:
          btnVideoRuleClick();
          return 0;
        case btnVideoSet:
          btnVideoSetClick();
          return 0;
        case btnClose:
          btnCloseClick();
          return 0;
      }
      break;
    case kPanelMouseDown:
      if (reinterpret_cast<HWND>(wparam) == pnlCapPicSource && presenter_) {
        pnlCapPicSourceMouseDown();
      }
      return 0;
    case WM_SHOWWINDOW:
      if (wparam && !shown_) {
        shown_ = true;
        PostMessageW(window_, kStartMessage, 0, 0);
      }
      break;
    case kStartMessage:
      FormShow();
      return 0;
    case WM_CLOSE:
      FormClose();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);  // the only window: its end is the program's
      return 0;
    case WM_NCDESTROY:
      window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace camsnap::win32
