// Registering a window class once per process.
#include "platform/win32/window_class.h"

#include <mutex>

namespace platform::win32 {

void RegisterWindowClass(const WNDCLASSW& window_class) {
  static std::mutex registering;
  const std::lock_guard lock(registering);
  WNDCLASSW registered{};
  if (GetClassInfoW(window_class.hInstance, window_class.lpszClassName, &registered)) return;
  RegisterClassW(&window_class);
}

}  // namespace platform::win32
