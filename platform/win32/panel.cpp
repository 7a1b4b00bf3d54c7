// The panel window class, registered on first use; each panel window owns its look and brush.
#include "platform/win32/panel.h"

#include <memory>

#include "platform/win32/window_class.h"

namespace platform::win32 {
namespace {

// Draws coloured child windows and passes what their controls report up to the top-level window.
// CreatePanel registers the class, builds a Panel and gives its pointer to the new window as the
// creation parameter; messages then reach Panel::Handle. Ownership changes hands once: the
// unique_ptr holds the Panel until the window stands, and from then on WM_NCDESTROY deletes it.
constexpr wchar_t kPanelClass[] = L"HrmPanel";

// Holds one brush in the look's colour for its whole life. It cannot be copied, as two copies
// would delete the same brush.
class Panel {
 public:
  explicit Panel(const PanelLook& look) : look_(look), brush_(CreateSolidBrush(look.colour)) {}
  ~Panel() { DeleteObject(brush_); }
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // From here on the window frees the panel as it goes.
  void GiveToWindow() { owned_by_window_ = true; }

  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_COMMAND:
      case WM_NOTIFY:
        // Controls report to their parent, which is the panel. The top-level window's answer goes
        // back to the control as the result.
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wparam, lparam);
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        if (!look_.reports_mouse_down) break;
        SendMessageW(GetAncestor(window, GA_ROOT), kPanelMouseDown,
                     reinterpret_cast<WPARAM>(window), 0);
        return 0;
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        // The colour behind the text and the brush for the rest must match, or the text would
        // stand in a box of its own. The brush stays the panel's; the control just borrows it.
        SetBkColor(reinterpret_cast<HDC>(wparam), look_.colour);
        return reinterpret_cast<LRESULT>(brush_);
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers it
      case WM_PAINT:
        Paint(window);
        return 0;
      case WM_NCDESTROY:
        // The last message a window gets. If creation fails midway, the flag is still false and
        // the unique_ptr in CreatePanel does the deleting, so the panel is not freed twice. After
        // the delete, members must not be touched; the call below uses parameters alone.
        if (owned_by_window_) delete this;
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

 private:
  void Paint(HWND window) const {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    // A border rules out the fill, the bevel and the caption.
    if (look_.border_width > 0) {
      const HBRUSH border = CreateSolidBrush(look_.border_colour);
      for (int i = 0; i < look_.border_width; ++i) {
        // FrameRect draws one unit thick, so the area shrinks by one on each side per turn: width
        // 3 on a 100 by 50 panel gives frames of 100x50, 98x48 and 96x46.
        FrameRect(dc, &area, border);
        InflateRect(&area, -1, -1);
      }
      DeleteObject(border);
    } else {
      FillRect(dc, &area, brush_);
      if (look_.raised_bevel) DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
      if (!look_.caption.empty()) {
        const HGDIOBJ old_font = SelectObject(dc, look_.font);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, look_.caption.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old_font);
      }
    }
    EndPaint(window, &paint);
  }

  // The font in the look is borrowed: the destructor deletes the brush alone, so the font must
  // outlive the panel.
  PanelLook look_;
  HBRUSH brush_;
  bool owned_by_window_ = false;
};

}  // namespace

HWND CreatePanel(HWND parent, const PanelLook& look, int x, int y, int width, int height) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  RegisterChildWindowClass(instance, kPanelClass, WindowProcedure<&Panel::Handle>);
  // Lets siblings beneath paint first, so that what shows through the open middle is already
  // drawn.
  const DWORD extended = look.border_width > 0 ? WS_EX_TRANSPARENT : 0;
  auto panel = std::make_unique<Panel>(look);
  const HWND window = CreateWindowExW(extended, kPanelClass, look.caption.c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, x,
                                      y, width, height, parent, nullptr, instance, panel.get());
  // A window that stands frees its panel as it goes; one that could not be made leaves it here.
  if (window != nullptr) panel.release()->GiveToWindow();
  return window;
}

}  // namespace platform::win32
