// The upgrade program's window, written against the Win32 API: one class, one window procedure.
#include "upgrade_program/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/shell_open.h"
#include "platform/win32/centred_window.h"
#include "platform/win32/child_control.h"
#include "platform/win32/program_look.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "upgrade_program/upgrade_program_texts.h"

namespace upgrade_program {

using platform::win32::Narrow;
using platform::win32::Wide;
namespace {

// Shows an upgrade run in one window of fixed size and passes the button's clicks and the window's
// end to the presenter. The constructor creates the frame and then the controls; from then on the
// presenter calls the setters, and Handle turns window messages into presenter calls. Changes to
// the list, the current file and the progress bar go through Changing, which switches their
// drawing off until the timer has Repaint switch it on again. Destroying the window ends the
// program: Handle lets the presenter finish, drops it and posts the quit message.
constexpr wchar_t kWindowClass[] = L"TMainForm";
constexpr int kClientWidth = 429;
constexpr int kClientHeight = 242;
constexpr int kBottomStripHeight = 43;
constexpr int kButtonWidth = 86;
constexpr int kButtonHeight = 30;
// No sizing border and no maximize box: the client area keeps its size, so the controls get fixed
// positions and nothing lays them out again.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr COLORREF kRed = RGB(255, 0, 0);

constexpr int kBtnUpgrade = 101;
constexpr int kLvUpgradeFiles = 102;

// Changed controls are drawn at most this often: four times a second is smooth enough for a
// progress display, and a full redraw of the list per file would cost more than the file.
constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintMilliseconds = 250;

// These are sub-item indices, equal to the places at which CreateControls inserts the columns;
// both must change together.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kStateColumn = 2;

}  // namespace

std::string UserThousandsSeparator() {
  wchar_t separator[8] = {};
  // Zero means the call failed, and a comma is used instead.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8) == 0) return ",";
  return Narrow(separator);
}

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The application's error handler: nothing raised may cross into the system.
  platform::win32::RegisterProgramWindowClass(
      instance, kWindowClass,
      platform::win32::WindowProcedure<&MainWindow::Handle, &MainWindow::ShowError>);

  font_ = platform::win32::ProgramFont(12);
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred on the desktop.
  const POINT origin = platform::win32::CentredOrigin(width, height);
  CreateWindowExW(0, kWindowClass, Wide(texts::kDesignedCaption).c_str(), kStyle, origin.x,
                  origin.y, width, height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the main window cannot be created");
  CreateControls();
}

MainWindow::~MainWindow() {
  // Cleared first, so that the WM_DESTROY sent by the call below does not reach the presenter. The
  // font_ member is released only after this body, when the controls that use it are gone.
  presenter_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
}

void MainWindow::CreateControls() {
  const auto child = [this](const wchar_t* window_class, const std::string& text, DWORD style,
                            DWORD extended, int id, int x, int y, int width, int height) {
    return platform::win32::CreateChildControl(
        instance_, window_, font_.get(),
        {window_class, text, style, extended, id, x, y, width, height});
  };
  lbInfo = child(L"STATIC", texts::kChecking, SS_LEFT | SS_NOPREFIX, 0, 0, 4, 6, 420, 14);
  lvUpgradeFiles =
      child(WC_LISTVIEWW, "",
            LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
            WS_EX_CLIENTEDGE, kLvUpgradeFiles, 2, 24, 424, 134);
  ListView_SetExtendedListViewStyle(lvUpgradeFiles, LVS_EX_FULLROWSELECT);
  AddColumn(kNameColumn, texts::kColumnName, 250, LVCFMT_LEFT);
  AddColumn(kSizeColumn, texts::kColumnSize, 100, LVCFMT_RIGHT);
  AddColumn(kStateColumn, texts::kColumnState, 70, LVCFMT_CENTER);
  child(L"STATIC", texts::kCurrentTask, SS_LEFT, 0, 0, 4, 164, 56, 14);
  lbCurrFile =
      child(L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 0, 60, 164, 365, 14);
  child(L"STATIC", texts::kProgress, SS_LEFT, 0, 0, 4, 182, 56, 14);
  pgrCurrProgress = child(PROGRESS_CLASSW, "", PBS_SMOOTH, 0, 0, 60, 180, 365, 18);
  SendMessageW(pgrCurrProgress, PBM_SETRANGE32, 0, 100);
  // The bottom strip's groove line along its top.
  const int strip = kClientHeight - kBottomStripHeight;
  child(L"STATIC", "", SS_ETCHEDHORZ, 0, 0, 0, strip, kClientWidth, 2);
  btnUpgrade = child(L"BUTTON", texts::kStart, BS_OWNERDRAW | WS_TABSTOP, 0, kBtnUpgrade,
                     kClientWidth - kButtonWidth - 8,
                     strip + (kBottomStripHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
  EnableWindow(btnUpgrade, FALSE);
}

void MainWindow::AddColumn(int index, const char* caption, int width, int format) {
  std::wstring text = Wide(caption);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = format;
  column.cx = width;
  column.pszText = text.data();
  SendMessageW(lvUpgradeFiles, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void MainWindow::Show(int show_command) {
  // The check that runs before Show may already have closed the window; the message loop then
  // meets the quit message that WM_DESTROY posted.
  if (window_ == nullptr) return;
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
}

void MainWindow::SetTitle(const std::string& text) {
  SetWindowTextW(window_, Wide(text).c_str());
}

void MainWindow::SetInfo(const std::string& text) {
  SetWindowTextW(lbInfo, Wide(text).c_str());
}

void MainWindow::SetCurrentFile(const std::string& text) {
  Changing(lbCurrFile);
  SetWindowTextW(lbCurrFile, Wide(text).c_str());
}

void MainWindow::SetProgress(int percent) {
  // A run sets 100 twice per file and 0 often: an unchanged bar is not drawn again.
  if (SendMessageW(pgrCurrProgress, PBM_GETPOS, 0, 0) == percent) return;
  Changing(pgrCurrProgress);
  SendMessageW(pgrCurrProgress, PBM_SETPOS, percent, 0);
}

void MainWindow::SetButtonCaption(const std::string& text) {
  SetWindowTextW(btnUpgrade, Wide(text).c_str());
  InvalidateRect(btnUpgrade, nullptr, TRUE);
}

void MainWindow::SetButtonEnabled(bool enabled) {
  EnableWindow(btnUpgrade, enabled ? TRUE : FALSE);
}

void MainWindow::ClearRows() {
  Changing(lvUpgradeFiles);
  SendMessageW(lvUpgradeFiles, LVM_DELETEALLITEMS, 0, 0);
}

void MainWindow::AddRow(const std::string& name, const std::string& size,
                        const std::string& state) {
  Changing(lvUpgradeFiles);
  std::wstring text = Wide(name);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(lvUpgradeFiles, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = text.data();
  const int row = static_cast<int>(
      SendMessageW(lvUpgradeFiles, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  std::wstring size_text = Wide(size);
  ListView_SetItemText(lvUpgradeFiles, row, kSizeColumn, size_text.data());
  SetRowState(row, state);
}

void MainWindow::SetRowState(int row, const std::string& state) {
  Changing(lvUpgradeFiles);
  std::wstring text = Wide(state);
  ListView_SetItemText(lvUpgradeFiles, row, kStateColumn, text.data());
}

void MainWindow::SelectRow(int row) {
  Changing(lvUpgradeFiles);
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  ListView_SetItemState(lvUpgradeFiles, row, both, both);
  ListView_EnsureVisible(lvUpgradeFiles, row, TRUE);
}

void MainWindow::ShowError(const std::string& text) {
  wchar_t caption[256] = {};
  // The box takes over the window's present caption, cut to 255 characters.
  GetWindowTextW(window_, caption, 256);
  MessageBoxW(window_, Wide(text).c_str(), caption, MB_OK | MB_ICONERROR);
}

void MainWindow::Close() {
  // DestroyWindow sends WM_DESTROY before it returns, so the presenter's Finish runs inside this
  // call. A second Close finds window_ null and does nothing.
  if (window_ != nullptr) DestroyWindow(window_);
}

void MainWindow::OpenProgram(const std::string& path) {
  platform::ShellOpen(path, window_);
}

void MainWindow::Changing(HWND control) {
  // Each control is held once per repaint period; its further changes need no message and no
  // second entry.
  if (std::find(undrawn_.begin(), undrawn_.end(), control) != undrawn_.end()) return;
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  // Only the first change starts the timer. Setting it again would restart its period, and changes
  // every 50 ms would then put the repaint off for as long as they went on.
  if (undrawn_.empty()) SetTimer(window_, kRepaintTimer, kRepaintMilliseconds, nullptr);
  undrawn_.push_back(control);
}

void MainWindow::Repaint() {
  // The timer would go on firing by itself; the next call of Changing starts it anew, since the
  // list is empty by then.
  KillTimer(window_, kRepaintTimer);
  for (const HWND control : undrawn_) {
    SendMessageW(control, WM_SETREDRAW, TRUE, 0);
    // Switching drawing on does not show what changed meanwhile, so the whole control is
    // invalidated, its frame included.
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }
  undrawn_.clear();
}

void MainWindow::DrawButton(const DRAWITEMSTRUCT& item) {
  RECT area = item.rcItem;
  UINT state = DFCS_BUTTONPUSH;
  if (item.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  if (item.itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
  DrawFrameControl(item.hDC, &area, DFC_BUTTON, state);
  wchar_t caption[64] = {};
  GetWindowTextW(item.hwndItem, caption, 64);
  // The former font goes back in below, so that font_ does not stay selected in a device context
  // that is not the window's own.
  const HGDIOBJ old_font = SelectObject(item.hDC, font_.get());
  SetBkMode(item.hDC, TRANSPARENT);
  // The red caption, greyed while the button is disabled.
  SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : kRed);
  // A pressed button's caption moves one pixel right and down; the focus rectangle, taken from the
  // same area, moves along.
  if (item.itemState & ODS_SELECTED) OffsetRect(&area, 1, 1);
  DrawTextW(item.hDC, caption, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item.hDC, old_font);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&area, -4, -4);
    DrawFocusRect(item.hDC, &area);
  }
}

void MainWindow::FormCreate() {
  presenter_->Prepare();
}

void MainWindow::FormShow() {
  presenter_->Check();
}

void MainWindow::btnUpgradeClick() {
  presenter_->UpgradeOrClose();
}

void MainWindow::FormDestroy() {
  KillTimer(window_, kRepaintTimer);
  // The controls still stand: notifications of a run that Finish waits for show on them.
  if (presenter_ != nullptr) presenter_->Finish();
  presenter_ = nullptr;
  PostQuitMessage(0);  // the main window: its end is the program's
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      window_ = window;
      break;
    case WM_COMMAND:
      if (LOWORD(wparam) == kBtnUpgrade && HIWORD(wparam) == BN_CLICKED && presenter_ != nullptr) {
        btnUpgradeClick();
        return 0;
      }
      break;
    case WM_DRAWITEM:
      if (wparam == kBtnUpgrade) {
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wparam == kRepaintTimer) {
        Repaint();
        return 0;
      }
      break;
    case WM_DESTROY:
      FormDestroy();
      return 0;
    case WM_NCDESTROY:
      window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace upgrade_program
