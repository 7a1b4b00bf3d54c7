// The centred place of a window frame.
#include "platform/win32/centred_window.h"

namespace platform::win32 {

POINT CentredOrigin(int width, int height, CentreOn on) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (on == CentreOn::kWorkArea) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return {area.left + (area.right - area.left - width) / 2,
          area.top + (area.bottom - area.top - height) / 2};
}

}  // namespace platform::win32
