// Control probes over SendMessageTimeout and the other process's memory.
#include "tests/support/control_probe.h"

// After windows.h, which it needs.
#include <commctrl.h>

namespace test_support {
namespace {

// Reads list view and progress bar state from windows that belong to another process. Each query
// goes through Ask, which bounds the wait. A number comes back as the message's result, while cell
// text needs an item and a buffer allocated in the control's own process, because the control
// follows the pointers there.
constexpr UINT kLimitMilliseconds = 5000;

// A message that fails or times out leaves the result at 0, which callers see as an empty text, no
// rows or position 0.
DWORD_PTR Ask(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(control, message, wparam, lparam, SMTO_ABORTIFHUNG, kLimitMilliseconds,
                      &result);
  return result;
}

}  // namespace

std::wstring CellText(HWND list, int row, int column) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(list, &process_id);
  const HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return L"<no access>";
  constexpr size_t kChars = 260;
  auto* remote = static_cast<char*>(VirtualAllocEx(
      process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
  LVITEMW item{};
  item.iSubItem = column;
  item.cchTextMax = kChars;
  // This address is valid only in the control's process: the text buffer directly follows the item
  // in the same allocation.
  item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
  WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
  const auto length = Ask(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
  std::wstring text(kChars, L'\0');
  ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t),
                    nullptr);
  // The message returns the count of characters without the terminator, so this cuts the 260 down
  // to the cell's text.
  text.resize(length);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return text;
}

int RowCount(HWND list) {
  return static_cast<int>(Ask(list, LVM_GETITEMCOUNT, 0, 0));
}

int ProgressPosition(HWND bar) {
  return static_cast<int>(Ask(bar, PBM_GETPOS, 0, 0));
}

}  // namespace test_support
