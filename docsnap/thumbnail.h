// The strip's thumbnails: a picture file fitted into a cell.
#pragma once

#include <string>

#include "image/rgb_image.h"

namespace docsnap {

// The strip's picture cell and the margin kept inside it.
inline constexpr int kCellWidth = 100;
inline constexpr int kCellHeight = 78;
inline constexpr int kCellMargin = 1;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A picture of `picture` size scaled, its proportions kept, to fill `box` in one direction.
Size FitInside(Size picture, Size box);
// The smallest libjpeg scale, in eighths, at which a picture of `picture` size is at least as
// large as its fitted size in `box`, so the last step only ever shrinks.
int CoveringEighths(Size picture, Size box);
// Shrinks or enlarges by averaging the source pixels under each target pixel.
image::RgbImage Resample(const image::RgbImage& source, Size target);
// The JPEG file at `path` fitted into the cell less its margins: decoded at CoveringEighths, then
// resampled. Throws image::ImageError for a file that cannot be read or decoded.
image::RgbImage DecodeThumbnail(const std::string& path,
                                Size box = {kCellWidth - 2 * kCellMargin,
                                            kCellHeight - 2 * kCellMargin});

}  // namespace docsnap
