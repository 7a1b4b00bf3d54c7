// The one picture type of the programs, and the one error of reading or writing a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace image {

// Rows top to bottom, 3 bytes per pixel (red, green, blue), no padding. Windows' own order (blue,
// green, red, rows padded) exists only at the bitmap edge: dib.h.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}

  std::uint8_t* Row(int y) { return Pixel(0, y); }
  const std::uint8_t* Row(int y) const { return Pixel(0, y); }
  std::uint8_t* Pixel(int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  const std::uint8_t* Pixel(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  bool operator==(const RgbImage&) const = default;
};

// A picture file that cannot be read or written, or whose bytes are not a usable picture: the text
// says which file (when there is one) and what is wrong with it.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace image
