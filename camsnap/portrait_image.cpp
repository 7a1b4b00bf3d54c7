// Cutting and area-average resampling of 24-bit pictures.
#include "camsnap/portrait_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace camsnap {
namespace {

// The source pixels that make one target pixel along an axis, with their shares (summing to 1).
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

// Target pixel i covers source [i * from / to, (i + 1) * from / to).
std::vector<Tap> AxisTaps(int from, int to) {
  std::vector<Tap> taps(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = std::min<double>((i + 1) * step, from);
    Tap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = std::min(static_cast<int>(start), from - 1);
    for (int s = tap.first; s < from && s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      tap.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return taps;
}

std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

}  // namespace

Bitmap CutRegion(const Bitmap& source, Rect region) {
  Bitmap cut(region.width, region.height);
  const std::size_t row = static_cast<std::size_t>(region.width) * 3;
  for (int y = 0; y < region.height; ++y) {
    std::memcpy(cut.Pixel(0, y), source.Pixel(region.left, region.top + y), row);
  }
  return cut;
}

Bitmap ZoomImage(const Bitmap& source, int width, int height) {
  const std::vector<Tap> across = AxisTaps(source.width, width);
  const std::vector<Tap> down = AxisTaps(source.height, height);
  // Across first, into a buffer of the new width and the old height; then down.
  std::vector<float> wide(static_cast<std::size_t>(width) * source.height * 3);
  for (int y = 0; y < source.height; ++y) {
    float* out = &wide[static_cast<std::size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[static_cast<std::size_t>(x)];
      const std::uint8_t* in = source.Pixel(tap.first, y);
      float b = 0, g = 0, r = 0;
      for (std::size_t k = 0; k < tap.weights.size(); ++k, in += 3) {
        b += tap.weights[k] * in[0];
        g += tap.weights[k] * in[1];
        r += tap.weights[k] * in[2];
      }
      out[x * 3] = b;
      out[x * 3 + 1] = g;
      out[x * 3 + 2] = r;
    }
  }
  Bitmap zoomed(width, height);
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[static_cast<std::size_t>(y)];
    std::uint8_t* out = zoomed.Pixel(0, y);
    for (std::size_t i = 0; i < row; ++i) {
      float sum = 0;
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        sum += tap.weights[k] * wide[(tap.first + k) * row + i];
      }
      out[i] = ToByte(sum);
    }
  }
  return zoomed;
}

Bitmap CutPortrait(const Bitmap& frame, Rect cut_frame) {
  const Rect region = MapCutToFrame(cut_frame, kPreviewSize, {frame.width, frame.height});
  return ZoomImage(CutRegion(frame, region), kPortraitSize.width, kPortraitSize.height);
}

}  // namespace camsnap
