// A coloured panel that holds controls, with an optional raised bevel, caption or coloured border;
// it passes its controls' notifications, and when asked its own mouse presses, to the top window.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Sent to the top-level window when a mouse button goes down on a panel whose look asks for it;
// WPARAM is the panel. Kept clear of the programs' own WM_APP messages.
inline constexpr UINT kPanelMouseDown = WM_APP + 0x4A2;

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
  // Mouse presses on the panel reach the top-level window as kPanelMouseDown.
  bool reports_mouse_down = false;
};

// A panel of one colour and nothing else.
inline PanelLook PlainLook(COLORREF colour) {
  PanelLook look;
  look.colour = colour;
  return look;
}

// A child window of `parent`; the look is kept with it and freed with it. Static controls and
// buttons on it are drawn on its colour, and WM_COMMAND and WM_NOTIFY from its controls go on to
// the top-level window.
HWND CreatePanel(HWND parent, const PanelLook& look, int x, int y, int width, int height);

}  // namespace platform::win32
