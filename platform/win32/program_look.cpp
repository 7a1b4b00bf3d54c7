// The programs' shared font and icon.
#include "platform/win32/program_look.h"

#include "platform/win32/window_class.h"

namespace platform::win32 {

// Makes the font, icon and window class that program windows share. ProgramFont gives the caller a
// new font to own, while ProgramIcon returns a shared icon that must not be destroyed.
// RegisterProgramWindowClass puts that icon into the class it fills in.
Font ProgramFont(int pixels, int weight) {
  // Negative: the height of the characters themselves, as the windows were laid out for.
  return Font(CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, GB2312_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"宋体"));
}

HICON ProgramIcon(HINSTANCE instance) {
  const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

void RegisterProgramWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                                HBRUSH background) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = ProgramIcon(instance);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour can stand in for a brush as its index plus one, which keeps index 0 apart from
  // a null brush.
  window_class.hbrBackground =
      background != nullptr ? background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = name;
  RegisterWindowClass(window_class);
}

}  // namespace platform::win32
