// Window classes of our own: registered once per process, with a window procedure that hands each
// message to the C++ object the window belongs to.
#pragma once

#include <windows.h>

#include <cstddef>
#include <exception>
#include <type_traits>

namespace platform::win32 {

// Registers `window_class` unless a class of its name is registered for its instance already, so
// each window may call it as it is made, from any thread.
void RegisterWindowClass(const WNDCLASSW& window_class);
// The same for a class of child windows that paint all of themselves: the arrow cursor, no
// background brush.
void RegisterChildWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure);

namespace window_procedure {

// The class whose member handles the messages.
template <typename Member>
struct ObjectOf;
template <typename T>
struct ObjectOf<LRESULT (T::*)(HWND, UINT, WPARAM, LPARAM)> {
  using Type = T;
};

}  // namespace window_procedure

// The object of a window whose class has a WindowProcedure: null before WM_NCCREATE and from
// WM_NCDESTROY on.
template <typename T>
T* WindowObject(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The procedure of a class whose windows are each created with a pointer to their object as
// CreateWindowEx's last argument. From WM_NCCREATE on, every message goes to
// `(object->*Handle)(window, message, wparam, lparam)`; earlier ones get the default handling. The
// window forgets the object before WM_NCDESTROY reaches it, so the object may free itself then.
// With `ReportError`, a member taking the error's text, nothing raised crosses into the system:
// the error is reported and the message counts as handled.
template <auto Handle, auto ReportError = nullptr>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using Object = typename window_procedure::ObjectOf<decltype(Handle)>::Type;
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* object = WindowObject<Object>(window);
  if (object == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if constexpr (std::is_same_v<decltype(ReportError), std::nullptr_t>) {
    return (object->*Handle)(window, message, wparam, lparam);
  } else {
    try {
      return (object->*Handle)(window, message, wparam, lparam);
    } catch (const std::exception& e) {
      (object->*ReportError)(e.what());
      return 0;
    }
  }
}

}  // namespace platform::win32
