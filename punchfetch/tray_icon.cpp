// Shell_NotifyIconW for the tray program.
#include "punchfetch/tray_icon.h"

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace punchfetch {

using platform::win32::Wide;

TrayIcon::TrayIcon(HWND owner, UINT callback_message, HICON icon, const std::string& hint) {
  data_.cbSize = sizeof data_;
  data_.hWnd = owner;
  data_.uID = 1;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = callback_message;
  data_.hIcon = icon;
  const std::wstring tip = Wide(hint);
  const std::size_t length = std::min(tip.size(), std::size(data_.szTip) - 1);
  std::copy_n(tip.begin(), length, data_.szTip);
  data_.szTip[length] = L'\0';
  Add();
}

TrayIcon::~TrayIcon() {
  Shell_NotifyIconW(NIM_DELETE, &data_);
}

void TrayIcon::Add() {
  // After an Explorer restart the old icon is gone; a stale one is harmlessly replaced.
  Shell_NotifyIconW(NIM_DELETE, &data_);
  Shell_NotifyIconW(NIM_ADD, &data_);  // without a notification area there is nothing to do
}

UINT TrayIcon::TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace punchfetch
