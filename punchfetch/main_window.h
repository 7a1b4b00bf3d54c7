// frmMain, the tray program's window: title panel, the two buttons, the log, the download timer,
// the tray icon with its menu, and the terminal control; its events go to the download presenter.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "attendance/download_presenter.h"
#include "attendance/download_view.h"
#include "attendance/record_store.h"
#include "attendance/terminal/win32/com_terminal.h"
#include "attendance/terminal_fallback.h"
#include "platform/win32/program_look.h"
#include "punchfetch/tray_icon.h"

namespace punchfetch {

// Create, use and destroy on one thread inside a COM apartment (the terminal control needs it).
class MainWindow final : public attendance::DownloadView {
 public:
  // Creates the window and its controls, not yet shown.
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  // The SDK's control, or the terminals' network protocol when the control cannot be created.
  attendance::AttendanceTerminal& Terminal() {
    return terminal_fallback_.Choose(CZKEM_, CZKEM_.Available());
  }
  // The SDK's control itself, to report once why it could not be created.
  const attendance::ComTerminal& SdkControl() const { return CZKEM_; }
  attendance::RecordList& Records() { return memoGLog_; }
  // The program-wide user values; FormShow sets them.
  const attendance::SysUserValues& UserValues() const { return user_values_; }

  // The presenter the timer and the button run; it must outlive the window's message handling.
  void Attach(attendance::DownloadPresenter& presenter) { presenter_ = &presenter; }
  void Show(int show_command);

  void AppendLog(const std::string& line) override;
  void SetTimerEnabled(bool enabled) override;
  void SetButtonEnabled(bool enabled) override;
  void DelayPumping(int milliseconds) override;

 private:
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The application's general error handler.
  void ShowError(const std::string& text);

  void CreateControls();
  void Layout();
  void AddHint(HWND control, const std::string& hint);
  void FormShow();
  void RunCycle();
  void Close();
  void Restore();
  void TrayMouse(UINT mouse_message);
  void ShowMenu();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  platform::win32::Font font_;
  platform::win32::Font title_font_;
  HICON icon_ = nullptr;
  HWND pnlTitle_ = nullptr;
  HWND lbTitle_ = nullptr;
  HWND pnlToolBar_ = nullptr;
  HWND btnDown_ = nullptr;
  HWND btnExit_ = nullptr;
  HWND memoLog_ = nullptr;
  HWND hints_ = nullptr;
  HMENU popMore_ = nullptr;
  attendance::MemoryRecordList memoGLog_;
  attendance::ComTerminal CZKEM_;
  attendance::SystemClock log_clock_;
  attendance::TerminalFallback terminal_fallback_{*this, log_clock_};
  std::unique_ptr<TrayIcon> TrayAutoDown_;
  attendance::SysUserValues user_values_;
  attendance::DownloadPresenter* presenter_ = nullptr;

  bool timer_enabled_ = false;
  // A cycle is running: its waits handle messages, so the timer, a shown window or a close can
  // arrive in the middle of it; none may start a second cycle or free what the cycle uses.
  bool in_cycle_ = false;
  bool close_pending_ = false;
};

}  // namespace punchfetch
