// The tray program's window, written against the Win32 API: one class, one window procedure.
#include "punchfetch/main_window.h"

#include <commctrl.h>

#include <stdexcept>

#include "attendance/attendance_texts.h"
#include "platform/win32/centred_window.h"
#include "platform/win32/child_control.h"
#include "platform/win32/panel.h"
#include "platform/win32/program_look.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "punchfetch/window_host.h"

namespace punchfetch {

using platform::win32::CreatePanel;
using platform::win32::PlainLook;
using platform::win32::ProgramFont;
using platform::win32::ProgramIcon;
using platform::win32::Wide;
namespace {

namespace texts = attendance::texts;

// Runs the tray program's window on one thread: system messages enter through Handle, which passes
// them to small handlers. The button and the timer meet in btnDownClick, which runs a whole
// download cycle before it returns; the cycle's waits go through DelayPumping, so Handle is
// entered again while the cycle is on the stack. For that reason in_cycle_ turns away a second
// cycle and makes Close wait. Destroying the window leads to FormClose, which posts the quit
// message that ends the message loop.
constexpr wchar_t kWindowClass[] = L"TfrmMain";
constexpr int kWidth = 672;
constexpr int kHeight = 428;
constexpr int kTitleHeight = 41;
constexpr int kToolBarWidth = 256;
constexpr COLORREF kCream = RGB(255, 251, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The timer that starts a download an interval after the last one ended.
constexpr UINT_PTR kTimerId = 1;

// Control and menu item identifiers.
constexpr int kBtnDown = 101;
constexpr int kBtnExit = 102;
constexpr int kMemoLog = 103;
// Menu choices and button clicks arrive in the same WM_COMMAND switch, so these numbers must
// differ from the control identifiers above.
constexpr int popShowForm = 201;
constexpr int popSysTime = 202;

// What the tray icon sends its mouse actions as.
constexpr UINT kTrayMessage = WM_APP + 1;

// Clears a flag on every way out of a scope.
class FlagScope {
 public:
  // The end sets false rather than the earlier value, so scopes on one flag must not nest;
  // btnDownClick tests the flag first.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  // A copy would clear the flag at its own end, while the first scope was still running.
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

MainWindow::MainWindow(HINSTANCE instance)
    : TimedView(false), instance_(instance), icon_(ProgramIcon(instance)) {
  // Registers the tooltip class, among others, which CreateControls needs for hints_.
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // Nothing raised may cross into the system: the application's general error handler shows it.
  platform::win32::RegisterProgramWindowClass(
      instance, kWindowClass,
      platform::win32::WindowProcedure<&MainWindow::Handle, &MainWindow::ShowError>);

  font_ = ProgramFont(12);
  title_font_ = ProgramFont(16, FW_BOLD);
  // Centred on the screen's work area.
  const POINT origin =
      platform::win32::CentredOrigin(kWidth, kHeight, platform::win32::CentreOn::kWorkArea);
  CreateWindowExW(0, kWindowClass, Wide(texts::kMainCaption).c_str(), WS_OVERLAPPEDWINDOW, origin.x,
                  origin.y, kWidth, kHeight, nullptr, nullptr, instance, this);
  // CreateWindowExW's result is not needed: Handle stores the window at WM_NCCREATE, and
  // WM_NCDESTROY sets it back to null if creation fails later.
  if (window_ == nullptr) throw std::runtime_error("the main window cannot be created");
  CreateControls();
  TrayAutoDown =
      std::make_unique<TrayIcon>(window_, kTrayMessage, icon_, std::string(texts::kTrayHint));
}

MainWindow::~MainWindow() {
  // DestroyWindow sends messages to Handle before it returns; without a presenter none of them can
  // start a cycle. After a normal exit window_ is already null and only the menu is left, which
  // belongs to no window and needs its own release.
  presenter_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
  if (popMore != nullptr) DestroyMenu(popMore);
}

void MainWindow::CreateControls() {
  RECT client;
  GetClientRect(window_, &client);
  const auto child = [this](const wchar_t* window_class, const std::string& text, DWORD style,
                            DWORD extended, HWND parent, int id, int x, int y, int width,
                            int height) {
    return platform::win32::CreateChildControl(
        instance_, parent, font_.get(),
        {window_class, text, style, extended, id, x, y, width, height});
  };
  pnlTitle = CreatePanel(window_, PlainLook(kCream), 0, 0, client.right, kTitleHeight);
  lbTitle = child(L"STATIC", std::string(texts::kMainCaption), SS_LEFT, 0, pnlTitle, 0, 10, 12,
                  client.right - kToolBarWidth - 10, 20);
  SendMessageW(lbTitle, WM_SETFONT, reinterpret_cast<WPARAM>(title_font_.get()), FALSE);
  pnlToolBar = CreatePanel(pnlTitle, PlainLook(kWhite), client.right - kToolBarWidth, 0,
                           kToolBarWidth, kTitleHeight);
  // The two buttons sit centred in the panel: 40 + 80 + 16 + 80 + 40 = 256, which is
  // kToolBarWidth.
  btnDown = child(L"BUTTON", std::string(texts::kButtonDown), BS_PUSHBUTTON | WS_TABSTOP, 0,
                  pnlToolBar, kBtnDown, 40, 8, 80, 25);
  btnExit = child(L"BUTTON", std::string(texts::kButtonExit), BS_PUSHBUTTON | WS_TABSTOP, 0,
                  pnlToolBar, kBtnExit, 136, 8, 80, 25);
  memoLog = child(L"EDIT", "", WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                  WS_EX_CLIENTEDGE, window_, kMemoLog, 0, kTitleHeight, client.right,
                  client.bottom - kTitleHeight);
  // The log keeps every line since start: no limit short of the control's own.
  SendMessageW(memoLog, EM_SETLIMITTEXT, 0, 0);

  // Owned by the main window, so it is destroyed together with it.
  hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                           nullptr, instance_, nullptr);
  AddHint(btnDown, std::string(texts::kButtonDown));
  AddHint(btnExit, std::string(texts::kButtonExit));

  popMore = CreatePopupMenu();
  AppendMenuW(popMore, MF_STRING, popShowForm, Wide(texts::kMenuShowForm).c_str());
  AppendMenuW(popMore, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popMore, MF_STRING, popSysTime, Wide(texts::kMenuExit).c_str());
}

void MainWindow::AddHint(HWND control, const std::string& hint) {
  std::wstring text = Wide(hint);
  TOOLINFOW tool{};
  // The structure's size without its last member, which common controls older than version 6
  // accept too.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // uId is a window handle, and the tooltip watches that control's mouse messages itself, so the
  // message loop need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();  // copied by the control
  SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The tool bar keeps its width and follows the right edge: a client width of 800 puts it at 800 -
// 256 = 544. The buttons move with their panel.
void MainWindow::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  MoveWindow(pnlTitle, 0, 0, client.right, kTitleHeight, TRUE);
  MoveWindow(pnlToolBar, client.right - kToolBarWidth, 0, kToolBarWidth, kTitleHeight, TRUE);
  MoveWindow(memoLog, 0, kTitleHeight, client.right, client.bottom - kTitleHeight, TRUE);
}

void MainWindow::Show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
}

void MainWindow::AppendLog(const std::string& line) {
  const std::wstring text = Wide(line) + L"\r\n";
  const int end = GetWindowTextLengthW(memoLog);
  // An empty selection at the end turns the replacement into an insertion; otherwise text the user
  // had selected would be overwritten.
  SendMessageW(memoLog, EM_SETSEL, end, end);
  SendMessageW(memoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindow::StartTimer(std::chrono::milliseconds interval) {
  // The same window and identifier replace a timer still running, so the wait starts over and
  // there are never two.
  SetTimer(window_, kTimerId, static_cast<UINT>(interval.count()), nullptr);
}

void MainWindow::StopTimer() {
  KillTimer(window_, kTimerId);
}

void MainWindow::SetButtonEnabled(bool enabled) {
  EnableWindow(btnDown, enabled ? TRUE : FALSE);
}

void MainWindow::DelayPumping(int milliseconds) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // gives 0x200, 512 ms.
  const auto elapsed = [start] { return GetTickCount() - start; };
  while (elapsed() < static_cast<DWORD>(milliseconds)) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessageW removes the quit message like any other; if it were lost here, the main loop
      // would go on waiting.
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the message loop to see
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Read again because handling messages takes time: with 100 ms asked and 130 passed, the
    // unsigned difference below would wrap to a wait of weeks.
    const DWORD passed = elapsed();
    if (passed >= static_cast<DWORD>(milliseconds)) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
  }
}

void MainWindow::ShowError(const std::string& text) {
  ShowApplicationError(window_, text);
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A registered message gets its number at run time, so it cannot be a case label. The icon is
  // still null while the constructor creates the window.
  if (message == TrayIcon::TaskbarCreatedMessage() && TrayAutoDown) {
    TrayAutoDown->Add();
    return 0;
  }
  switch (message) {
    case WM_NCCREATE:
      // Stored before CreateWindowExW returns, then left to the default handling, whose result
      // lets the creation go on.
      window_ = window;
      break;
    case WM_COMMAND:
      // The buttons are children of the tool bar panel, so their clicks get here only because the
      // panels pass them on.
      switch (LOWORD(wparam)) {
        case kBtnDown:
          if (HIWORD(wparam) == BN_CLICKED) btnDownClick();
          return 0;
        case kBtnExit:
          btnExitClick();
          return 0;
        case popSysTime:
          popSysTimeClick();
          return 0;
        case popShowForm:
          popShowFormClick();
          return 0;
      }
      break;
    case WM_TIMER:
      if (wparam == kTimerId) timeAutoDownTimer();
      return 0;
    case WM_SHOWWINDOW:
      // Only showing matters: hiding leaves the timer running, so downloads go on from the tray.
      if (wparam) FormShow();
      break;
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) {
        ShowWindow(window_, SW_HIDE);  // only the tray icon remains
      } else {
        Layout();
      }
      return 0;
    case kTrayMessage:
      TrayMouse(LOWORD(lparam));
      return 0;
    case WM_CLOSE:
      // Returning 0 keeps the default handling from destroying the window at once, in the middle
      // of a cycle.
      Close();
      return 0;
    case WM_DESTROY:
      FormClose();
      return 0;
    case WM_NCDESTROY:
      // The default handling below still needs the handle, hence the `window` parameter there and
      // not window_.
      window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void MainWindow::FormShow() {
  if (!in_cycle_) SetTimerEnabled(true);  // the cycle enables it again at its end
}

void MainWindow::FormClose() {
  // WM_DESTROY arrives while the window still exists, so the timer and the tray icon can be
  // removed with a valid handle.
  SetTimerEnabled(false);
  TrayAutoDown.reset();
  presenter_ = nullptr;
  PostQuitMessage(0);  // the main window: its end is the program's
}

void MainWindow::timeAutoDownTimer() {
  btnDownClick();  // the same handler as the button's
}

void MainWindow::btnExitClick() {
  Close();
}

void MainWindow::popSysTimeClick() {
  Close();
}

void MainWindow::popShowFormClick() {
  Restore();
}

void MainWindow::btnDownClick() {
  // Without a presenter, before Attach or after FormClose, a click or tick does nothing.
  if (presenter_ == nullptr || in_cycle_) return;
  {
    // The inner block clears the flag before the pending close is looked at, and also when
    // RunCycle throws; the window procedure then shows the error.
    FlagScope running(in_cycle_);
    presenter_->RunCycle();
  }
  if (close_pending_ && window_ != nullptr) DestroyWindow(window_);
}

void MainWindow::Close() {
  if (in_cycle_) {
    close_pending_ = true;  // the running cycle uses the window; it closes when the cycle ends
    return;
  }
  DestroyWindow(window_);
}

void MainWindow::Restore() {
  // A window minimized to the tray is hidden but still iconic, and SW_SHOW would leave it
  // minimized; SW_RESTORE on one that is not would undo a maximized size.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
}

void MainWindow::TrayMouse(UINT mouse_message) {
  if (mouse_message == WM_LBUTTONDBLCLK) {
    Restore();
  } else if (mouse_message == WM_RBUTTONUP) {
    ShowMenu();
  }
}

void MainWindow::ShowMenu() {
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_);
  // Returns once the menu has closed; the choice comes separately, as a WM_COMMAND to Handle.
  TrackPopupMenu(popMore, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_, nullptr);
  // An empty message that makes the menu close properly, so that the next one does not vanish as
  // soon as it opens.
  PostMessageW(window_, WM_NULL, 0, 0);
}

}  // namespace punchfetch
