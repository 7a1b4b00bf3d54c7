// Bounded waits of Windows tests on other processes' windows: each ends within its limit and then
// fails with what it waited for, so a stuck program costs seconds and names itself.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace test_support {

// Long enough for a window busy with a download step; short against ctest's limit.
inline constexpr DWORD kWindowAnswerMs = 15000;

// A message sent to a window of another process, with its answer; throws std::runtime_error
// naming `what` when the window does not answer within `milliseconds` or its thread is hung.
inline LRESULT SendToWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                            const std::string& what, DWORD milliseconds = kWindowAnswerMs) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          milliseconds, &answer) == 0) {
    throw std::runtime_error("no answer within " + std::to_string(milliseconds) + " ms from " +
                             what + " (error " + std::to_string(GetLastError()) + ")");
  }
  return static_cast<LRESULT>(answer);
}

}  // namespace test_support
