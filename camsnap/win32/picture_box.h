// An image control: a picture drawn stretched over the whole control, or the control's colour
// while it has none.
#pragma once

#include <windows.h>

#include "image/rgb_image.h"

namespace camsnap::win32 {

HWND CreatePictureBox(HWND parent, COLORREF empty_colour, int x, int y, int width, int height);
// Keeps a copy of `picture` and repaints.
void SetPicture(HWND box, const image::RgbImage& picture);

}  // namespace camsnap::win32
