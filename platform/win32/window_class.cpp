// Registering a window class once per process.
#include "platform/win32/window_class.h"

#include <mutex>

namespace platform::win32 {

// Looks a class up and registers it when missing, with both steps under one process-wide mutex, so
// two threads cannot both find it missing; RegisterChildWindowClass fills in a description and
// takes the same path.
void RegisterWindowClass(const WNDCLASSW& window_class) {
  static std::mutex registering;
  const std::lock_guard lock(registering);
  WNDCLASSW registered{};
  if (GetClassInfoW(window_class.hInstance, window_class.lpszClassName, &registered)) return;
  RegisterClassW(&window_class);
}

void RegisterChildWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = name;
  RegisterWindowClass(window_class);
}

}  // namespace platform::win32
