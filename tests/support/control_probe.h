// Reading the common controls of another process's window from a Windows test: list view cells
// and progress bar positions, every message bounded in time.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// The text of a list view cell; the item and its buffer are placed in the control's process.
std::wstring CellText(HWND list, int row, int column);
int RowCount(HWND list);
int ProgressPosition(HWND bar);

}  // namespace test_support
