// CamSnap's panels: a coloured area with an optional raised bevel, caption and coloured border,
// which passes its controls' commands and its own mouse presses on to the top-level window.
#pragma once

#include <windows.h>

#include <string>

namespace camsnap::win32 {

// Sent to the top-level window when a mouse button goes down on a panel; WPARAM is the panel.
inline constexpr UINT kPanelMouseDown = WM_APP + 1;

struct PanelLook {
  COLORREF colour = RGB(255, 255, 255);
  bool raised_bevel = false;
  // Drawn centred in `font` when not empty; also the panel's window text.
  std::wstring caption;
  HFONT font = nullptr;
  // A border of this width in `border_colour`, with nothing painted inside: what lies under the
  // panel shows through.
  int border_width = 0;
  COLORREF border_colour = RGB(0, 0, 0);
};

// A child window of `parent`; the look is kept with it and freed with it.
HWND CreatePanel(HWND parent, const PanelLook& look, int x, int y, int width, int height);

}  // namespace camsnap::win32
