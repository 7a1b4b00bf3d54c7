// The fit, the clamp and the mapping of the cut frame.
#include "camsnap/cut_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace camsnap {
namespace {

// round(value * numerator / denominator) for non-negative values, in integers.
int Scale(int value, int numerator, int denominator) {
  // The product is taken in 64 bits, as two ints can overflow 32. Half the denominator rounds to
  // nearest: 1 * 3 / 2 gives 2.
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  return static_cast<int>((product + denominator / 2) / denominator);
}

// One axis of the region: scaled, at least one pixel, inside [0, extent).
void MapAxis(int start, int length, int shown, int extent, int& mapped_start, int& mapped_length) {
  // The length comes first because it limits the start. `extent` must be at least 1, or the
  // clamp's bounds cross.
  mapped_length = std::clamp(Scale(length, extent, shown), 1, extent);
  mapped_start = std::clamp(Scale(std::max(start, 0), extent, shown), 0, extent - mapped_length);
}

}  // namespace

Size FitPreview(Size control, Size frame) {
  // Also keeps the divisions below from meeting a zero side.
  if (frame.width <= 0 || frame.height <= 0) return control;
  const double aspect = static_cast<double>(frame.width) / frame.height;
  if (static_cast<double>(control.width) / control.height > aspect) {
    return {static_cast<int>(std::lround(aspect * control.height)), control.height};
  }
  return {control.width, static_cast<int>(std::lround(control.width / aspect))};
}

// Top 150 with height 136 in a 240 high image becomes 104. The size never changes.
Rect ClampCutFrame(Rect frame, Rect image) {
  if (frame.top < image.top) frame.top = image.top;
  if (frame.left < image.left) frame.left = image.left;
  if (frame.top + frame.height > image.top + image.height) {
    frame.top = image.top + image.height - frame.height;
  }
  if (frame.left + frame.width > image.left + image.width) {
    frame.left = image.left + image.width - frame.width;
  }
  return frame;
}

// With a 1280 x 720 frame the 320 x 240 control shows 320 x 180, a factor of 4. The cut 111, 52,
// 102 x 136 maps to 444, 208, 408 x 544, and the top then moves up to 176 to fit.
Rect MapCutToFrame(Rect cut, Size control, Size frame) {
  const Size shown = FitPreview(control, frame);
  Rect region;
  MapAxis(cut.left, cut.width, shown.width, frame.width, region.left, region.width);
  MapAxis(cut.top, cut.height, shown.height, frame.height, region.top, region.height);
  return region;
}

}  // namespace camsnap
