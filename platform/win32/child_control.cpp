// A child control created and given its font in one step.
#include "platform/win32/child_control.h"

#include "platform/win32/wide_text.h"

namespace platform::win32 {

// Creates the control as a visible child of `parent` and then sends it the font, which
// CreateWindowExW has no parameter for; a failed creation skips the font and returns null.
HWND CreateChildControl(HINSTANCE instance, HWND parent, HFONT font, const ChildControl& control) {
  const HWND window = CreateWindowExW(
      control.extended, control.window_class, Wide(control.text).c_str(),
      WS_CHILD | WS_VISIBLE | control.style, control.x, control.y, control.width, control.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
  // FALSE: the control is not told to redraw at once.
  if (window != nullptr && font != nullptr)
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return window;
}

}  // namespace platform::win32
