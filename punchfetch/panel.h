// A plain coloured panel that holds controls and passes their notifications to the top window.
#pragma once

#include <windows.h>

namespace punchfetch {

// A child window filled with `colour`; static controls on it are drawn on the same colour, and
// WM_COMMAND and WM_NOTIFY from its controls go on to the top-level window.
HWND CreatePanel(HWND parent, COLORREF colour, int x, int y, int width, int height);

}  // namespace punchfetch
