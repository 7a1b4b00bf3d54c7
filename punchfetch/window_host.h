// The data module's host in the tray program: message boxes and the shell owned by its window,
// and the end of the program through the message loop.
#pragma once

#include <windows.h>

#include <string>

#include "punchfetch/disk_host.h"

namespace punchfetch {

// The application's general error handler: the error's text in a modal box captioned 系统提示.
void ShowApplicationError(HWND owner, const std::string& text);

class WindowHost final : public DiskHost {
 public:
  explicit WindowHost(HWND owner) : owner_(owner) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  // Posts the quit message: the message loop ends once the current message is handled.
  void EndProgram() override;

  bool Ended() const { return ended_; }

 private:
  HWND owner_;
  bool ended_ = false;
};

}  // namespace punchfetch
