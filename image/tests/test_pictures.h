// The pictures the image tests and the programs' picture tests share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "image/rgb_image.h"
#include "image/tests/printers.h"

namespace image {

// Smooth ramps (red across, green down, blue along the diagonal): every region looks different,
// and swapped channels show.
inline RgbImage Ramps(int width, int height) {
  RgbImage picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = picture.Pixel(x, y);
      pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
      pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
      pixel[2] = static_cast<std::uint8_t>((x + y) * 255 / (width + height));
    }
  }
  return picture;
}

// `jpeg` (baseline or progressive) with its frame header claiming `width` x `height`.
inline std::string ClaimingSize(std::string jpeg, int width, int height) {
  const auto frame = std::min(jpeg.find("\xFF\xC0"), jpeg.find("\xFF\xC2"));
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

}  // namespace image
