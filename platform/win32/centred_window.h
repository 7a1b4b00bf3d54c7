// Where a top-level window goes when it opens centred.
#pragma once

#include <windows.h>

namespace platform::win32 {

// What a window is centred on: the whole primary screen, or its work area (the screen without the
// taskbar).
enum class CentreOn { kScreen, kWorkArea };

// The top-left corner of a `width` x `height` window frame centred on `on`.
POINT CentredOrigin(int width, int height, CentreOn on = CentreOn::kScreen);

}  // namespace platform::win32
