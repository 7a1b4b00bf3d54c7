// The windows of programs a Windows test started (with ChildProcess) under Wine: found, read, and
// pictured into the test logs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test_support {

// The window of this process with this exact caption, within `milliseconds`; null when none.
HWND WaitForWindow(DWORD process_id, const std::wstring& caption, DWORD milliseconds);
// Every descendant window.
std::vector<HWND> ChildWindows(HWND parent);
// A descendant window with this exact text, null when none.
HWND FindChildByText(HWND parent, const std::wstring& text);
// A descendant window of this class, null when none.
HWND FindChildByClass(HWND parent, const std::wstring& window_class);
// Its text through WM_GETTEXT, which reaches other processes' windows; throws when the window
// does not answer within kWindowAnswerMs.
std::wstring WindowText(HWND window);
// The handle and class of a window, to name it in a failure.
std::string WindowName(HWND window);

// The folder where tests leave what a person may want to look at (screenshots), created.
std::string TestLogFolder();
// The window's picture as a 24-bit BMP file, copied from the screen (so keep it uncovered).
bool SaveWindowPicture(HWND window, const std::string& path);

}  // namespace test_support
