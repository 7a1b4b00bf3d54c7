// Drawing, cropping and joining the substitute camera's pictures.
#include "sim/doc_camera/synthetic_picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

using image::RgbImage;

// Paints the half-open rectangle from (left, top) up to but not including (right, bottom), as
// three bytes per pixel in red, green, blue order.
void Fill(RgbImage& image, int left, int top, int right, int bottom, std::uint8_t r, std::uint8_t g,
          std::uint8_t b) {
  // Clamping lets callers pass edges outside the image; a rectangle whose right or bottom edge
  // does not lie beyond its left or top one paints nothing.
  left = std::clamp(left, 0, image.width);
  right = std::clamp(right, 0, image.width);
  top = std::clamp(top, 0, image.height);
  bottom = std::clamp(bottom, 0, image.height);
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* p = image.Row(y) + left * 3;
    for (int x = left; x < right; ++x, p += 3) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

// Copies `source` into `target` with its top left corner at (left, top).
void Place(RgbImage& target, const RgbImage& source, int left, int top) {
  // Nothing is clamped here, unlike in Fill: the caller must make sure that the whole source fits
  // into the target at this offset.
  for (int y = 0; y < source.height; ++y) {
    std::memcpy(target.Row(top + y) + left * 3, source.Row(y),
                static_cast<std::size_t>(source.width) * 3);
  }
}

// Copies row by row without a bounds check, so the rectangle must lie inside the picture.
RgbImage Cut(const RgbImage& picture, int left, int top, int width, int height) {
  RgbImage cut(width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(cut.Row(y), picture.Row(top + y) + left * 3, static_cast<std::size_t>(width) * 3);
  }
  return cut;
}

}  // namespace

RgbImage RenderPicture(int width, int height, unsigned frame) {
  RgbImage image(width, height);
  Fill(image, 0, 0, width, height, 70, 60, 50);  // the desk
  // Right and bottom mirror the rounded margins: 1000 × 800 puts the page at 100 to 900 across and
  // 80 to 720 down.
  const int left = width / 10, top = height / 10, right = width - left, bottom = height - top;
  Fill(image, left, top, right, bottom, 250, 250, 245);  // the page
  // At least 1, because the loop below steps by twice this value and would never end at 0, which
  // heights under 40 would give.
  const int line = std::max(1, height / 40);
  for (int y = top + 3 * line; y + line < bottom - 2 * line; y += 2 * line) {
    // The y % 7 term makes the right edge ragged: at width 1000, the line at y = 140 ends at 850
    // and the one at y = 180 at 750.
    Fill(image, left + width / 20, y, right - width / 20 - (y % 7) * width / 50, y + line, 60, 60,
         70);
  }
  // The moving marker runs along the page's top edge.
  const int size = std::max(2, height / 12);
  // At least 1, since it is the divisor of the remainder below.
  const int span = std::max(1, right - left - size);
  // The marker advances 7 pixels a frame and starts again at the left when it has run through the
  // span; unsigned arithmetic keeps this defined when the product wraps.
  const int x = left + static_cast<int>((frame * 7u) % static_cast<unsigned>(span));
  Fill(image, x, top + line / 2, x + size, top + line / 2 + size, 200, 30, 30);
  return image;
}

RgbImage Crop(const RgbImage& picture, CropMode mode) {
  switch (mode) {
    case CropMode::None:
      return picture;
    case CropMode::Automatic:
      // Uses the same rounded tenths as RenderPicture's margins, so the cut meets the page edge
      // exactly at sizes that 10 does not divide, too.
      return Cut(picture, picture.width / 10, picture.height / 10,
                 picture.width - 2 * (picture.width / 10),
                 picture.height - 2 * (picture.height / 10));
    case CropMode::Manual:
      return Cut(picture, picture.width / 4, picture.height / 4,
                 picture.width - 2 * (picture.width / 4),
                 picture.height - 2 * (picture.height / 4));
  }
  return picture;
}

RgbImage Join(const RgbImage& first, const RgbImage& second, int mode) {
  if (mode != 1 && mode != 2) throw std::invalid_argument("join mode must be 1 or 2");
  const bool vertical = mode == 1;
  const int width = vertical ? std::max(first.width, second.width) : first.width + second.width;
  const int height =
      vertical ? first.height + second.height : std::max(first.height, second.height);
  RgbImage joined(width, height);
  // White goes on before the pictures, so whatever neither of them covers stays white.
  std::fill(joined.pixels.begin(), joined.pixels.end(), std::uint8_t{255});
  if (vertical) {
    // An odd difference leaves the extra column on the right, as the half is rounded down.
    Place(joined, first, (width - first.width) / 2, 0);
    Place(joined, second, (width - second.width) / 2, first.height);
  } else {
    Place(joined, first, 0, (height - first.height) / 2);
    Place(joined, second, first.width, (height - second.height) / 2);
  }
  return joined;
}

}  // namespace sim
