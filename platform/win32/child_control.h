// One way every window creates its controls: a shown child window in the window's font.
#pragma once

#include <windows.h>

#include <string_view>

namespace platform::win32 {

// Where a control goes and what it is: its class and text (UTF-8), its styles beyond WS_CHILD and
// WS_VISIBLE, its extended styles, its identifier (0: none) and its place in `parent`'s client
// area.
struct ChildControl {
  const wchar_t* window_class = L"STATIC";
  std::string_view text;
  DWORD style = 0;
  DWORD extended = 0;
  int id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Creates `control` in `parent` with `font` (none: the system's). Null when it cannot be created.
HWND CreateChildControl(HINSTANCE instance, HWND parent, HFONT font, const ChildControl& control);

}  // namespace platform::win32
