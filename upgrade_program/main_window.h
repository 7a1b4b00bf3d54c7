// TMainForm, the upgrade program's window: the info label, the file list, the current task and
// its progress, and the button; its events go to the upgrade presenter.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/program_look.h"
#include "upgrade_program/upgrade_presenter.h"
#include "upgrade_program/upgrade_view.h"

namespace upgrade_program {

class MainWindow final : public UpgradeView {
 public:
  // Creates the window and its controls, not yet shown.
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Null once the window is gone.
  HWND handle() const { return window_; }
  // The presenter the window's events go to; it must outlive the window's message handling.
  void Attach(UpgradePresenter* presenter) { presenter_ = presenter; }
  void Show(int show_command);
  // The start's two handlers, run by the program before and as the window shows: the settings
  // and the check of the attached presenter.
  void FormCreate();
  void FormShow();

  void SetTitle(const std::string& text) override;
  void SetInfo(const std::string& text) override;
  void SetCurrentFile(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetButtonCaption(const std::string& text) override;
  void SetButtonEnabled(bool enabled) override;
  void ClearRows() override;
  void AddRow(const std::string& name, const std::string& size, const std::string& state) override;
  void SetRowState(int row, const std::string& state) override;
  void SelectRow(int row) override;
  void ShowError(const std::string& text) override;
  void Close() override;
  void OpenProgram(const std::string& path) override;

 private:
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void btnUpgradeClick();
  void FormDestroy();

  void CreateControls();
  void AddColumn(int index, const char* caption, int width, int format);
  void DrawButton(const DRAWITEMSTRUCT& item);
  // Before a change of a control that a run changes many times a second: its drawing waits for
  // the repaint timer, so a run of many small files is not held up by drawing every step.
  void Changing(HWND control);
  void Repaint();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  platform::win32::Font font_;
  HWND lbInfo = nullptr;
  HWND lvUpgradeFiles = nullptr;
  HWND lbCurrFile = nullptr;
  HWND pgrCurrProgress = nullptr;
  HWND btnUpgrade = nullptr;
  UpgradePresenter* presenter_ = nullptr;
  std::vector<HWND> undrawn_;  // changed since the last repaint, drawing switched off
};

// The user's thousands separator, for the 大小 cells.
std::string UserThousandsSeparator();

}  // namespace upgrade_program
