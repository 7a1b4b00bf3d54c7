// ShellOpen through ShellExecuteW.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/shell_open.h"
#include "platform/win32/wide_text.h"

namespace platform {

bool ShellOpen(const std::string& path, void* owner_window) {
  const std::wstring wide = win32::Wide(path);
  const HINSTANCE result = ShellExecuteW(static_cast<HWND>(owner_window), L"Open", wide.c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; the type is only HINSTANCE for old programs' sake.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace platform
