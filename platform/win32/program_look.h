// The look every program window shares: its font and its icon.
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

}  // namespace platform::win32
