// The synthetic source's test picture.
#include "camsnap/test_picture.h"

#include <cstdint>
#include <cstdlib>

namespace camsnap {

// Derives each pixel from its position alone, so equal sizes give equal pictures; the cross wins
// over the grid, and a grid line keeps a third of the ramp.
image::RgbImage TestPicture(Size size) {
  image::RgbImage picture(size.width, size.height);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      std::uint8_t* pixel = picture.Pixel(x, y);
      const bool grid = x % 32 == 0 || y % 32 == 0;
      const bool cross = std::abs(x - size.width / 2) < 2 || std::abs(y - size.height / 2) < 2;
      if (cross) {
        pixel[0] = pixel[1] = pixel[2] = 255;
        continue;
      }
      // At width 320, x = 64 gives 51, or 17 as a grid line.
      pixel[2] = static_cast<std::uint8_t>(x * 255 / size.width / (grid ? 3 : 1));
      pixel[1] = static_cast<std::uint8_t>(y * 255 / size.height / (grid ? 3 : 1));
      pixel[0] =
          static_cast<std::uint8_t>((x + y) * 255 / (size.width + size.height) / (grid ? 3 : 1));
    }
  }
  return picture;
}

}  // namespace camsnap
