// The program's icon in the notification area: added with its hint, mouse actions reported to
// the owning window, put back when Explorer restarts.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace punchfetch {

class TrayIcon {
 public:
  // `callback_message` reaches `owner` with the mouse message in lParam. The icon is added at once.
  TrayIcon(HWND owner, UINT callback_message, HICON icon, const std::string& hint);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon again; the owner calls it on TaskbarCreated (TaskbarCreatedMessage), when a
  // restarted Explorer has forgotten every icon.
  void Add();

  static UINT TaskbarCreatedMessage();

 private:
  NOTIFYICONDATAW data_{};
};

}  // namespace punchfetch
