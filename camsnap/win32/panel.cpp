// The panel window class, registered on first use.
#include "camsnap/win32/panel.h"

namespace camsnap::win32 {
namespace {

// Implements a plain coloured child window whose look is stored with it in GWLP_USERDATA.
// CreatePanel registers the class, makes the window and then attaches the look, which
// PanelProcedure reads for painting and control colours and frees on WM_NCDESTROY. Commands,
// notifications and mouse presses are sent on to the top-level window, so nested panels need no
// handling of their own.
constexpr wchar_t kPanelClass[] = L"CamSnapPanel";

struct Panel {
  PanelLook look;
  HBRUSH brush = nullptr;
};

// Null until CreatePanel has attached the look, so messages sent during CreateWindowExW find no
// panel.
Panel* Of(HWND panel) {
  return reinterpret_cast<Panel*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

void Paint(HWND window, const Panel& panel) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  if (panel.look.border_width > 0) {
    const HBRUSH border = CreateSolidBrush(panel.look.border_colour);
    // FrameRect draws one pixel wide, so a width of 2 takes two rings, the second one pixel
    // further in.
    for (int i = 0; i < panel.look.border_width; ++i) {
      FrameRect(dc, &area, border);
      InflateRect(&area, -1, -1);
    }
    DeleteObject(border);
  } else {
    FillRect(dc, &area, panel.brush);
    if (panel.look.raised_bevel) DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
    if (!panel.look.caption.empty()) {
      const HGDIOBJ old_font = SelectObject(dc, panel.look.font);
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, panel.look.caption.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old_font);
    }
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Panel* panel = Of(window);
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // A control notifies its direct parent; the root's result goes back to the control.
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SendMessageW(GetAncestor(window, GA_ROOT), kPanelMouseDown, reinterpret_cast<WPARAM>(window),
                   0);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (panel == nullptr) break;
      // Lets the panel's colour stand behind the text and edges of controls placed on it.
      SetBkColor(reinterpret_cast<HDC>(wparam), panel->look.colour);
      return reinterpret_cast<LRESULT>(panel->brush);
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers it
    case WM_PAINT:
      if (panel == nullptr) break;
      Paint(window, *panel);
      return 0;
    case WM_NCDESTROY:
      // The last message the window gets, so nothing reads the look after it is freed.
      if (panel != nullptr) {
        DeleteObject(panel->brush);
        delete panel;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterPanelClass(HINSTANCE instance) {
  // Runs once per process; later calls skip it, whatever instance they pass.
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

HWND CreatePanel(HWND parent, const PanelLook& look, int x, int y, int width, int height) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  RegisterPanelClass(instance);
  // A transparent window is painted after the siblings beneath it, so their picture stays visible
  // inside the border.
  const DWORD extended = look.border_width > 0 ? WS_EX_TRANSPARENT : 0;
  const HWND window = CreateWindowExW(extended, kPanelClass, look.caption.c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, x,
                                      y, width, height, parent, nullptr, instance, nullptr);
  if (window != nullptr) {
    auto* panel = new Panel{look, CreateSolidBrush(look.colour)};
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
  }
  return window;
}

}  // namespace camsnap::win32
