// DocSnap's window written against the Win32 API: one class, one window procedure.
#include "docsnap/win32/docsnap_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>

#include "docsnap/docsnap_texts.h"
#include "docsnap/thumbnail.h"
#include "docsnap/win32/cam_ocx.h"
#include "docsnap/win32/docsnap_commands.h"
#include "platform/shell_open.h"
#include "platform/win32/centred_window.h"
#include "platform/win32/child_control.h"
#include "platform/win32/program_look.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"

namespace docsnap {
namespace {

using platform::win32::Wide;

// Builds the fixed-size main window and links it to the presenter in both directions. Win32
// messages enter through Handle, WM_COMMAND is routed by Command to a small handler, and the
// handler runs a presenter step inside Guarded, which turns camera errors into message boxes. The
// presenter answers through the DocSnapView methods, which write to the lists, the strip and the
// status bar. The constructor makes the window, its controls, the camera's site and then the
// presenter, since each needs what came before. Closing runs the presenter's Close, destroys the
// window and ends the message loop.
constexpr wchar_t kWindowClass[] = L"TfrmDocSnap";
constexpr int kClientWidth = 790;
// The preview and the right panel split the client width: 603 + 187 = 790. The camera area is 601
// wide and starts at x = 1, which leaves one pixel free on either side of it.
constexpr int kPreviewWidth = 603;
constexpr int kCameraWidth = 601;
constexpr int kCameraHeight = 386;
constexpr int kButtonBarHeight = 41;
constexpr int kPanelWidth = 187;
constexpr int kStatusHeight = 19;
constexpr int kListWidth = 135;
constexpr COLORREF kGrey = RGB(128, 128, 128);

// The start-up sequence, posted so that it runs with the window already drawn.
constexpr UINT kStartMessage = WM_APP + 1;

struct ViewButton {
  int id;
  std::string_view caption;
};
// The order here is the order on the bar, from left to right. The two zoom entries pair each
// identifier with the opposite-sounding text on purpose, because the identifiers are named the
// reverse of what the buttons do.
constexpr ViewButton kViewButtons[] = {
    {command::btnZoomOut, texts::kZoomIn},
    {command::btnZoomIn, texts::kZoomOut},
    {command::btnRotateL, texts::kRotateLeft},
    {command::btnRotateR, texts::kRotateRight},
    {command::btnBestSize, texts::kFitToWindow},
    {command::btnTrueSize, texts::kActualSize},
    {command::btnImageSetting, texts::kSettingsDialog},
};

// The strip shows a whole picture cell and its name row above its scroll bar.
int StripHeight() {
  // The horizontal scroll bar and the top and bottom edges take their height from the system
  // metrics, so the strip's height can differ between machines. CreateControls uses this same
  // value as the top of everything below the strip.
  return kCellHeight + kNameRowHeight + GetSystemMetrics(SM_CYHSCROLL) +
         2 * GetSystemMetrics(SM_CYEDGE);
}

// Must stay the sum of the bands CreateControls stacks: the strip, then 386 for the camera, 41 for
// the buttons and 19 for the status bar, which is the strip's height plus 446.
int ClientHeight() {
  return StripHeight() + kCameraHeight + kButtonBarHeight + kStatusHeight;
}

UINT MessageBoxStyle(MessageButtons buttons, MessageKind kind) {
  UINT style = buttons == MessageButtons::OkCancel ? MB_OKCANCEL : MB_OK;
  switch (kind) {
    case MessageKind::Information:
      return style | MB_ICONINFORMATION;
    case MessageKind::Question:
      // A question starts on its second button, which is Cancel with MB_OKCANCEL, so pressing
      // Enter without reading does not confirm.
      return style | MB_ICONQUESTION | MB_DEFBUTTON2;
    case MessageKind::Warning:
      return style | MB_ICONWARNING;
    case MessageKind::Error:
      return style | MB_ICONERROR;
  }
  return style;
}

// Replaces the whole content of a combo box. An index of -1 leaves the box with no selection.
// CB_SETCURSEL sends no notification to the parent, so filling a list does not come back through
// Command as a user's choice.
void FillList(HWND list, const std::vector<std::string>& items, int selected) {
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    // The temporary wide string lives until SendMessageW returns, and by then the combo box has
    // made its own copy.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

}  // namespace

TfrmDocSnap::TfrmDocSnap(HINSTANCE instance, const std::string& program_folder)
    : instance_(instance), settings_(program_folder + std::string(texts::kSettingsFile)) {
  // Registers the common control classes; the status bar made in CreateControls is one of them.
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  platform::win32::RegisterProgramWindowClass(
      instance, kWindowClass,
      platform::win32::WindowProcedure<&TfrmDocSnap::Handle, &TfrmDocSnap::ShowError>);

  font_ = platform::win32::ProgramFont(12);
  bold_font_ = platform::win32::ProgramFont(16, FW_BOLD);
  // There is no sizing border or maximize box, so the layout is computed once and WM_SIZE needs no
  // handling.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame{0, 0, kClientWidth, ClientHeight()};
  // Grows the wanted client area by the caption and borders. It must be given the same style as
  // CreateWindowExW, or the client area would come out at another size than the layout expects.
  AdjustWindowRect(&frame, style, FALSE);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const POINT origin = platform::win32::CentredOrigin(width, height);
  // The returned handle is not needed: Handle stores it in window_ at WM_NCCREATE, before this
  // call returns, and the check below reads that member.
  CreateWindowExW(0, kWindowClass, Wide(texts::kWindowCaption).c_str(), style, origin.x, origin.y,
                  width, height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the DocSnap window cannot be created");
  CreateControls();

  axCam = std::make_unique<ControlSite>(axCamArea_);
  // Without the control every camera call reports it missing; the window still opens.
  camera_ = std::make_unique<DispatchCamera>(
      SUCCEEDED(axCam->Create(kCamOcxClassId)) ? axCam->Dispatch() : nullptr);
  // Made last because it takes the camera and this view. Until it exists Handle ignores
  // WM_COMMAND, so notifications sent while the controls are being created do no harm.
  presenter_ =
      std::make_unique<DocSnapPresenter>(*camera_, *this, settings_, names_, program_folder);
}

// Takes things down against the direction of use: the presenter works through the camera, and the
// camera calls a dispatch pointer that the site owns. window_ is already null if WM_DESTROY has
// been handled, so the window is not destroyed twice. The popup menu is attached to no window and
// has to be destroyed here. The fonts are members and go after this body, hence after the controls
// that draw with them.
TfrmDocSnap::~TfrmDocSnap() {
  presenter_.reset();
  camera_.reset();
  axCam.reset();
  advGridImage_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
  if (popGrid_ != nullptr) DestroyMenu(popGrid_);
}

HWND TfrmDocSnap::Child(const wchar_t* window_class, std::string_view text, DWORD style, int id,
                        int x, int y, int width, int height) {
  return platform::win32::CreateChildControl(
      instance_, window_, font_.get(), {window_class, text, style, 0, id, x, y, width, height});
}

// Lays out everything from fixed offsets below the strip. Child gives each control font_, so the
// fonts must exist before this runs.
void TfrmDocSnap::CreateControls() {
  const int top = StripHeight();
  advGridImage_ = std::make_unique<PictureStrip>(
      window_, instance_, 0, 0, kClientWidth, top, font_.get(),
      [this](int column) { presenter_->SelectColumn(column); },
      [this](POINT screen) { ShowStripMenu(screen); });

  // The preview: the control's area, then the bar of view buttons.
  axCamArea_ =
      Child(L"STATIC", "", SS_BLACKRECT | WS_CLIPCHILDREN, 0, 1, top, kCameraWidth, kCameraHeight);
  const int bar = top + kCameraHeight;
  int x = 10;
  for (const ViewButton& button : kViewButtons) {
    // Each button is 65 wide with a gap of 18, a step of 83. The seventh starts at 10 + 6 * 83 =
    // 508 and ends at 573, inside the 603 of the preview.
    Child(L"BUTTON", button.caption, BS_PUSHBUTTON | WS_TABSTOP, button.id, x, bar + 7, 65, 28);
    x += 65 + 18;
  }

  // The right panel.
  const int left = kPreviewWidth;
  const std::string_view labels[] = {texts::kDeviceLabel, texts::kResolutionLabel,
                                     texts::kCropLabel};
  const int list_ids[] = {command::cbxDev, command::cbxRes, command::cbxCaiQie};
  HWND lists[3];
  for (int i = 0; i < 3; ++i) {
    Child(L"STATIC", labels[i], SS_RIGHT, 0, left, top + 17 + 32 * i, 48, 16);
    // For a drop-down list the height of 200 includes the opened list; the closed box takes its
    // height from the font. The rows are 32 apart, so the boxes start at 13, 45 and 77 below the
    // strip.
    lists[i] = Child(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, list_ids[i],
                     left + 50, top + 13 + 32 * i, kListWidth, 200);
  }
  cbxDev = lists[0];
  cbxRes = lists[1];
  cbxCaiQie = lists[2];
  FillList(cbxCaiQie, {texts::kCropModes.begin(), texts::kCropModes.end()}, 0);

  // A width of 155 at an offset of 16 leaves 16 on the right as well: 16 + 155 + 16 = 187.
  const HWND capture = Child(L"BUTTON", texts::kCapture, BS_PUSHBUTTON | WS_TABSTOP,
                             command::btnPaizhao, left + 16, top + 118, 155, 47);
  SendMessageW(capture, WM_SETFONT, reinterpret_cast<WPARAM>(bold_font_.get()), FALSE);
  lbNote_ = Child(L"STATIC", texts::kCardNote, SS_CENTER, 0, left, top + 178, kPanelWidth, 16);
  Child(L"BUTTON", texts::kCaptureCard, BS_PUSHBUTTON | WS_TABSTOP, command::btnPaiID, left + 16,
        top + 198, 155, 30);
  // WS_GROUP starts the radio group here and the next button joins it by lacking that style.
  // Checking one therefore clears the other, and VerticalJoinChosen needs to read just this one.
  rbtn_1 = Child(L"BUTTON", texts::kJoinVertical, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
                 command::rbtn_1, left + 16, top + 238, 76, 20);
  Child(L"BUTTON", texts::kJoinHorizontal, BS_AUTORADIOBUTTON, command::rbtn_2, left + 96,
        top + 238, 76, 20);
  SendMessageW(rbtn_1, BM_SETCHECK, BST_CHECKED, 0);
  Child(L"BUTTON", texts::kJoinFirstTwo, BS_PUSHBUTTON | WS_TABSTOP, command::btnComPic, left + 16,
        top + 266, 155, 30);
  Child(L"BUTTON", texts::kExit, BS_PUSHBUTTON | WS_TABSTOP, command::btnClose, left + 16,
        top + 372, 155, 30);

  // Position and size can be zero because a status bar places itself along the bottom of its
  // parent.
  sBar = Child(STATUSCLASSNAMEW, "", 0, command::sBar, 0, 0, 0, 0);
  // The second panel reaches to the right edge: it carries the picture folder's failures.
  const int parts[] = {400, -1};
  SendMessageW(sBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));

  popGrid_ = CreatePopupMenu();
  AppendMenuW(popGrid_, MF_STRING, command::menu_Show, Wide(texts::kMenuShow).c_str());
  AppendMenuW(popGrid_, MF_STRING, command::menu_Path, Wide(texts::kMenuFolder).c_str());
  AppendMenuW(popGrid_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popGrid_, MF_STRING, command::menu_DelFile, Wide(texts::kMenuDelete).c_str());
  AppendMenuW(popGrid_, MF_STRING, command::menu_ClearFile, Wide(texts::kMenuClear).c_str());
}

void TfrmDocSnap::Show(int show_command) {
  ShowWindow(window_, show_command);
  // Paints at once instead of waiting for the message loop, so the window is drawn before the
  // posted start message is handled.
  UpdateWindow(window_);
  PostMessageW(window_, kStartMessage, 0, 0);
}

// Catches CameraError alone; other exceptions leave the handler and are reported through
// ShowError, which is given to the window procedure at registration.
template <class Step>
void TfrmDocSnap::Guarded(Step step) {
  try {
    step();
  } catch (const CameraError& e) {
    ShowMessageBox(std::string(texts::kCameraFailed) + e.what(), MessageButtons::Ok,
                   MessageKind::Error);
  }
}

// Serves controls and menu items alike, since both arrive as WM_COMMAND and their identifiers do
// not overlap. The radio buttons fall through to the default: their state is read when it is asked
// for.
void TfrmDocSnap::Command(int id, int notification, HWND control) {
  switch (id) {
    case command::btnZoomOut:
      return btnZoomOutClick();
    case command::btnZoomIn:
      return btnZoomInClick();
    case command::btnRotateL:
      return btnRotateLClick();
    case command::btnRotateR:
      return btnRotateRClick();
    case command::btnBestSize:
      return btnBestSizeClick();
    case command::btnTrueSize:
      return btnTrueSizeClick();
    case command::btnImageSetting:
      return btnImageSettingClick();
    case command::btnPaizhao:
      return btnPaizhaoClick();
    case command::btnPaiID:
      return btnPaiIDClick();
    case command::btnComPic:
      return btnComPicClick();
    case command::menu_Show:
      return menu_ShowClick();
    case command::menu_Path:
      return menu_PathClick();
    case command::menu_DelFile:
      return menu_DelFileClick();
    case command::menu_ClearFile:
      return menu_ClearFileClick();
    case command::btnClose:
      return btnCloseClick();
    case command::cbxDev:
    case command::cbxRes:
    case command::cbxCaiQie:
      // Only a list the user chose from: one that has the keyboard focus.
      if (notification != CBN_CLOSEUP || GetFocus() != control) return;
      if (id == command::cbxDev) cbxDevPropertiesCloseUp();
      if (id == command::cbxRes) cbxResPropertiesCloseUp();
      if (id == command::cbxCaiQie) cbxCaiQiePropertiesCloseUp();
      return;
    default:
      return;
  }
}

// "放大" enlarges: the button's name says the reverse.
void TfrmDocSnap::btnZoomOutClick() {
  Guarded([this] { presenter_->ZoomIn(); });
}
void TfrmDocSnap::btnZoomInClick() {
  Guarded([this] { presenter_->ZoomOut(); });
}
void TfrmDocSnap::btnRotateLClick() {
  Guarded([this] { presenter_->RotateLeft(); });
}
void TfrmDocSnap::btnRotateRClick() {
  Guarded([this] { presenter_->RotateRight(); });
}
void TfrmDocSnap::btnBestSizeClick() {
  Guarded([this] { presenter_->FitToWindow(); });
}
void TfrmDocSnap::btnTrueSizeClick() {
  Guarded([this] { presenter_->ActualSize(); });
}
void TfrmDocSnap::btnImageSettingClick() {
  Guarded([this] { presenter_->ShowImageSettings(); });
}
void TfrmDocSnap::btnPaizhaoClick() {
  Guarded([this] { presenter_->TakePicture(); });
}
void TfrmDocSnap::btnPaiIDClick() {
  Guarded([this] { presenter_->TakeCardPicture(); });
}
void TfrmDocSnap::btnComPicClick() {
  Guarded([this] { presenter_->JoinFirstTwoPictures(); });
}
void TfrmDocSnap::menu_ShowClick() {
  Guarded([this] { presenter_->OpenSelectedPicture(); });
}
void TfrmDocSnap::menu_PathClick() {
  Guarded([this] { presenter_->OpenPictureFolder(); });
}
void TfrmDocSnap::menu_DelFileClick() {
  Guarded([this] { presenter_->DeleteSelectedPicture(); });
}
void TfrmDocSnap::menu_ClearFileClick() {
  Guarded([this] { presenter_->DeleteAllPictures(); });
}
void TfrmDocSnap::btnCloseClick() {
  // Posted, not called, so that the button's own click handling finishes before the window is
  // destroyed. It then takes the same path as the caption's close button.
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

int TfrmDocSnap::ListChoice(HWND list) {
  // Gives CB_ERR, which is -1, when nothing is selected.
  return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
}
void TfrmDocSnap::cbxDevPropertiesCloseUp() {
  Guarded([this] { presenter_->ChooseDevice(ListChoice(cbxDev)); });
}
void TfrmDocSnap::cbxResPropertiesCloseUp() {
  Guarded([this] { presenter_->ChooseResolution(ListChoice(cbxRes)); });
}
void TfrmDocSnap::cbxCaiQiePropertiesCloseUp() {
  Guarded([this] { presenter_->ChooseCropMode(ListChoice(cbxCaiQie)); });
}

void TfrmDocSnap::FormShow() {
  // Keeps the start-up sequence to a single run even if Show is called again and posts another
  // start message.
  if (shown_) return;
  shown_ = true;
  Guarded([this] { presenter_->Start(); });
}

// The presenter closes while the window and its controls still exist. A camera error at this point
// is shown by Guarded, and the window is destroyed all the same.
void TfrmDocSnap::FormClose() {
  Guarded([this] { presenter_->Close(); });
  DestroyWindow(window_);
}

void TfrmDocSnap::ShowStripMenu(POINT screen) {
  // Without TPM_RETURNCMD the chosen item comes back to window_ as WM_COMMAND and goes through
  // Command like a button.
  TrackPopupMenu(popGrid_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, window_,
                 nullptr);
}

void TfrmDocSnap::ShowDevices(const std::vector<std::string>& items, int selected) {
  FillList(cbxDev, items, selected);
}

void TfrmDocSnap::ShowResolutions(const std::vector<std::string>& items, int selected) {
  FillList(cbxRes, items, selected);
}

void TfrmDocSnap::ShowCropMode(int index) {
  SendMessageW(cbxCaiQie, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TfrmDocSnap::VerticalJoinChosen() const {
  return SendMessageW(rbtn_1, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmDocSnap::SetStatus(const std::string& text) {
  SendMessageW(sBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void TfrmDocSnap::ShowFolderFailure(const std::string& text) {
  SendMessageW(sBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void TfrmDocSnap::ShowError(const std::string& text) {
  ShowMessageBox(text, MessageButtons::Ok, MessageKind::Error);
}

void TfrmDocSnap::ShowStrip(const std::string& folder, const std::vector<std::string>& names) {
  advGridImage_->Show(folder, names);
}

int TfrmDocSnap::ShowMessageBox(std::string_view text, MessageButtons buttons, MessageKind kind) {
  // Prefers this thread's active window as owner, so that a box raised over another dialog blocks
  // that dialog too. The result is the identifier of the pressed button, such as IDOK or IDCANCEL.
  const HWND active = GetActiveWindow();
  return MessageBoxW(active != nullptr ? active : window_, Wide(text).c_str(),
                     Wide(texts::kMessageCaption).c_str(), MessageBoxStyle(buttons, kind));
}

void TfrmDocSnap::OpenPicture(const std::string& path) {
  platform::ShellOpen(path, window_);
}

void TfrmDocSnap::ExploreFolder(const std::string& folder) {
  ShellExecuteW(window_, L"explore", Wide(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT TfrmDocSnap::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      window_ = window;
      break;
    case kStartMessage:
      FormShow();
      return 0;
    case WM_COMMAND:
      if (presenter_ != nullptr) {
        Command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lparam) == lbNote_) {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kGrey);
        // The text background has to match the brush returned below, or the note would stand in a
        // differently coloured box. The brush belongs to the system and must not be deleted.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_CLOSE:
      FormClose();
      // Returning here keeps the default handling of WM_CLOSE from calling DestroyWindow a second
      // time.
      return 0;
    case WM_DESTROY:
      // Clearing the handle tells the destructor that the window is gone; the quit message makes
      // GetMessageW return 0 and ends the loop in Run.
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  // `window`, not `window_`: messages after WM_DESTROY still need the system's own handling.
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace docsnap
