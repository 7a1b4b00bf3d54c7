// ShellOpen through ShellExecuteW.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/error_text.h"
#include "platform/shell_open.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// ShellExecute's own failure values as Win32 error codes; those up to 11 already are.
DWORD ErrorOfShellResult(INT_PTR result) {
  switch (result) {
    case 0:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      return static_cast<DWORD>(result);
  }
}

}  // namespace

bool ShellOpen(const std::string& path, void* owner_window, std::error_code* reason) {
  const std::wstring wide = win32::Wide(path);
  const HINSTANCE result = ShellExecuteW(static_cast<HWND>(owner_window), L"Open", wide.c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; the type is only HINSTANCE for old programs' sake.
  const INT_PTR value = reinterpret_cast<INT_PTR>(result);
  return value > 32 ||
         Failed(reason, {static_cast<int>(ErrorOfShellResult(value)), std::system_category()});
}

}  // namespace platform
