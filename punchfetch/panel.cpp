// The panel window class, registered on first use.
#include "punchfetch/panel.h"

namespace punchfetch {
namespace {

// Provides a coloured child window whose one piece of state is a solid brush in GWLP_USERDATA.
// CreatePanel registers the class, creates the window and then stores the brush; PanelProcedure
// paints with it, lends it to static controls and deletes it at WM_NCDESTROY.
constexpr wchar_t kPanelClass[] = L"PunchFetchPanel";

HBRUSH Brush(HWND panel) {
  return reinterpret_cast<HBRUSH>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // GA_ROOT climbs past nested panels, so a button two panels deep reaches the top-level
      // window in one step.
      return SendMessageW(GetAncestor(panel, GA_ROOT), message, wparam, lparam);
    case WM_CTLCOLORSTATIC: {
      LOGBRUSH brush{};
      GetObjectW(Brush(panel), sizeof brush, &brush);
      SetBkColor(reinterpret_cast<HDC>(wparam), brush.lbColor);
      // The system does not free a brush returned here, so the panel stays its owner.
      return reinterpret_cast<LRESULT>(Brush(panel));
    }
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(panel, &area);
      FillRect(reinterpret_cast<HDC>(wparam), &area, Brush(panel));
      // Nonzero says the background is already erased.
      return 1;
    }
    case WM_NCDESTROY:
      DeleteObject(Brush(panel));
      break;
  }
  return DefWindowProcW(panel, message, wparam, lparam);
}

void RegisterPanelClass(HINSTANCE instance) {
  // The static's initializer runs once, so the first caller's instance is the one registered.
  static const bool registered = [instance] {
    WNDCLASSW panel{};
    panel.lpfnWndProc = PanelProcedure;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.lpszClassName = kPanelClass;
    return RegisterClassW(&panel) != 0;
  }();
  (void)registered;
}

}  // namespace

HWND CreatePanel(HWND parent, COLORREF colour, int x, int y, int width, int height) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  RegisterPanelClass(instance);
  const HWND panel = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                     x, y, width, height, parent, nullptr, instance, nullptr);
  if (panel != nullptr) {
    SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(CreateSolidBrush(colour)));
  }
  return panel;
}

}  // namespace punchfetch
