// Failure output that names a picture by its size: a dump of every pixel would bury the failure.
#pragma once

#include <ostream>

#include "image/rgb_image.h"

namespace image {

inline void PrintTo(const RgbImage& picture, std::ostream* out) {
  *out << "picture " << picture.width << " x " << picture.height;
}

}  // namespace image
