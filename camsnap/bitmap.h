// A picture in memory: 24-bit colour, rows top to bottom, each pixel blue, green, red.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camsnap {

struct Bitmap {
  int width = 0;
  int height = 0;
  // width * 3 bytes per row, no padding.
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}

  std::uint8_t* Pixel(int x, int y) {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
  }
  const std::uint8_t* Pixel(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
  }
  bool operator==(const Bitmap&) const = default;
};

}  // namespace camsnap
