// frmMain, the tray program's window: title panel, the two buttons, the log, the download timer,
// the tray icon with its menu; its events go to the download presenter.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "attendance/download_core.h"
#include "attendance/download_presenter.h"
#include "platform/win32/program_look.h"
#include "punchfetch/tray_icon.h"

namespace punchfetch {

// Create, use and destroy on one thread inside a COM apartment (the terminal control needs it).
class MainWindow final : public attendance::TimedView {
 public:
  // Creates the window and its controls, not yet shown.
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }

  // The presenter the timer and the button run; it must outlive the window's message handling.
  void Attach(attendance::DownloadPresenter& presenter) { presenter_ = &presenter; }
  void Show(int show_command);

  void AppendLog(const std::string& line) override;
  void SetButtonEnabled(bool enabled) override;
  void DelayPumping(int milliseconds) override;

 private:
  void StartTimer(std::chrono::milliseconds interval) override;
  void StopTimer() override;
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The application's general error handler.
  void ShowError(const std::string& text);

  void CreateControls();
  void Layout();
  void AddHint(HWND control, const std::string& hint);
  // The window's handlers, which call the presenter and the window's own routines.
  void FormShow();
  void FormClose();
  // The download cycle from the button or the timer; the presenter's RunCycle, never two at once.
  void btnDownClick();
  void timeAutoDownTimer();
  void btnExitClick();
  void popSysTimeClick();
  void popShowFormClick();
  void Close();
  void Restore();
  void TrayMouse(UINT mouse_message);
  void ShowMenu();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  platform::win32::Font font_;
  platform::win32::Font title_font_;
  HICON icon_ = nullptr;
  HWND pnlTitle = nullptr;
  HWND lbTitle = nullptr;
  HWND pnlToolBar = nullptr;
  HWND btnDown = nullptr;
  HWND btnExit = nullptr;
  HWND memoLog = nullptr;
  HWND hints_ = nullptr;
  HMENU popMore = nullptr;
  std::unique_ptr<TrayIcon> TrayAutoDown;
  attendance::DownloadPresenter* presenter_ = nullptr;

  // A cycle is running: its waits handle messages, so the timer, a shown window or a close can
  // arrive in the middle of it; none may start a second cycle or free what the cycle uses.
  bool in_cycle_ = false;
  bool close_pending_ = false;
};

}  // namespace punchfetch
