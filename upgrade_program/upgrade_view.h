// What the upgrade window's logic needs from the window: its labels, list, progress bar and
// button, the error box, closing, and starting a program.
#pragma once

#include <string>

namespace upgrade_program {

// Every text is UTF-8. All calls come on the UI thread.
class UpgradeView {
 public:
  virtual ~UpgradeView() = default;

  // The application title, which is also the window caption.
  virtual void SetTitle(const std::string& text) = 0;
  // The line above the list (lbInfo) that says what the check found, that the run is done, or
  // why it failed.
  virtual void SetInfo(const std::string& text) = 0;
  // Names the file being fetched now (lbCurrFile); empty between runs.
  virtual void SetCurrentFile(const std::string& text) = 0;
  // pgrCurrProgress, 0 to 100.
  virtual void SetProgress(int percent) = 0;
  // The button (btnUpgrade) that starts the upgrade, or closes the window once nothing is left to
  // do: its caption, and whether it can be pressed.
  virtual void SetButtonCaption(const std::string& text) = 0;
  virtual void SetButtonEnabled(bool enabled) = 0;

  // lvUpgradeFiles: rows of 任务名称, 大小 and 状态.
  virtual void ClearRows() = 0;
  virtual void AddRow(const std::string& name, const std::string& size,
                      const std::string& state) = 0;
  virtual void SetRowState(int row, const std::string& state) = 0;
  // Selects the row and scrolls it into view.
  virtual void SelectRow(int row) = 0;

  // The application's standard error box with the text.
  virtual void ShowError(const std::string& text) = 0;
  // Closes the window, which ends the program; the window calls Finish on its way.
  virtual void Close() = 0;
  // Starts the program at `path` through the shell's open action, not waiting; failures ignored.
  virtual void OpenProgram(const std::string& path) = 0;
};

}  // namespace upgrade_program
