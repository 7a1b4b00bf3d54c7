// The data module's host in the tray program: message boxes and the shell owned by its window,
// and the end of the program through the message loop.
#pragma once

#include <windows.h>

#include <string>

#include "attendance/disk_host.h"

namespace punchfetch {

// The application's general error handler: the error's text in a modal box captioned 系统提示.
void ShowApplicationError(HWND owner, const std::string& text);

class WindowHost final : public attendance::DiskHost {
 public:
  explicit WindowHost(HWND owner) : owner_(owner) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  // Posts the quit message: the message loop ends once the current message is handled.
  void EndProgram() override;

 private:
  HWND owner_;
};

}  // namespace punchfetch
