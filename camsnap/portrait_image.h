// The portrait made from a grabbed frame: the region under the cut frame, brought to 102 x 136.
#pragma once

#include "camsnap/cut_geometry.h"
#include "image/rgb_image.h"

namespace camsnap {

// The portrait's compression quality when it is saved as a JPEG file.
inline constexpr int kJpegQuality = 95;

// A copy of the region of `source`, which must lie inside it.
image::RgbImage CutRegion(const image::RgbImage& source, Rect region);

// `source` stretched onto a new width x height bitmap. Each new pixel is the average of the source
// area it covers, so a shrunken picture keeps its detail without stair steps; at the same size
// every pixel stays as it was.
image::RgbImage ZoomImage(const image::RgbImage& source, int width, int height);

// The region of `source` (inside it) stretched as by ZoomImage, without copying it first.
image::RgbImage ZoomRegion(const image::RgbImage& source, Rect region, int width, int height);

// The portrait of a frame: the cut frame on the 320 x 240 display mapped to the frame's pixels,
// that region zoomed to 102 x 136.
image::RgbImage CutPortrait(const image::RgbImage& frame, Rect cut_frame);

}  // namespace camsnap
