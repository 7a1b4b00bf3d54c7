// Message boxes, the shell's open action and the program's end for the tray program.
#include "punchfetch/window_host.h"

#include "attendance/attendance_texts.h"
#include "platform/shell_open.h"
#include "platform/win32/wide_text.h"

namespace punchfetch {

using platform::win32::Wide;

void ShowApplicationError(HWND owner, const std::string& text) {
  MessageBoxW(owner, Wide(text).c_str(), Wide(attendance::texts::kCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

void WindowHost::ShowErrorBox(const std::string& text, const std::string& caption) {
  MessageBoxW(owner_, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_ICONERROR);
}

bool WindowHost::ShellOpen(const std::string& path) {
  return platform::ShellOpen(path, owner_);
}

void WindowHost::EndProgram() {
  PostQuitMessage(0);
}

}  // namespace punchfetch
