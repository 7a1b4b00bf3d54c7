// The known picture the synthetic capture source delivers, so that tests can tell which part of
// the frame a portrait came from.
#pragma once

#include "camsnap/cut_geometry.h"
#include "image/rgb_image.h"

namespace camsnap {

// Smooth ramps (blue across, green down, red along the diagonal) under a grid of dark lines every
// 32 pixels and a white cross at the centre: every region of it looks different.
image::RgbImage TestPicture(Size size);

}  // namespace camsnap
