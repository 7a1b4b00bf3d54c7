// The substitute camera's picture: a page with lines of "text" on a desk, and a marker that moves
// with the frame number, so a live view visibly runs; cropping and joining as the control does
// them.
#pragma once

#include "image/rgb_image.h"

namespace sim {

enum class CropMode { None, Automatic, Manual };

// The desk and page at `width` × `height` in frame `frame`.
image::RgbImage RenderPicture(int width, int height, unsigned frame);

// Automatic crop keeps the page (the inner 80 % of each side); manual crop keeps the middle half
// of each side, as a fixed user frame would.
image::RgbImage Crop(const image::RgbImage& picture, CropMode mode);

// Mode 1: `first` above `second`; mode 2: side by side. The smaller picture is centred on white
// across the larger one's width (mode 1) or height (mode 2).
image::RgbImage Join(const image::RgbImage& first, const image::RgbImage& second, int mode);

}  // namespace sim
