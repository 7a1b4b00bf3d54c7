// The look every program window shares: its font, its icon and its window class.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace platform::win32 {

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
// A font that its holder deletes.
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The programs' Chinese face, 宋体 (SimSun) with the GB2312 character set, `pixels` high.
Font ProgramFont(int pixels, int weight = FW_NORMAL);

// The program's icon from its resources (number 1), the system's when it has none.
HICON ProgramIcon(HINSTANCE instance);

// Registers (once, window_class.h) the class of a program's top-level window: the program's icon,
// the arrow cursor, `background` (the dialog colour when none) and `procedure`.
void RegisterProgramWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                                HBRUSH background = nullptr);

}  // namespace platform::win32
