// The programs' shared font and icon.
#include "platform/win32/program_look.h"

namespace platform::win32 {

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

}  // namespace platform::win32
