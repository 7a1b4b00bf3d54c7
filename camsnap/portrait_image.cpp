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

image::RgbImage CutRegion(const image::RgbImage& source, Rect region) {
  image::RgbImage cut(region.width, region.height);
  const std::size_t row = static_cast<std::size_t>(region.width) * 3;
  for (int y = 0; y < region.height; ++y) {
    std::memcpy(cut.Pixel(0, y), source.Pixel(region.left, region.top + y), row);
  }
  return cut;
}

image::RgbImage ZoomRegion(const image::RgbImage& source, Rect region, int width, int height) {
  const std::vector<Tap> across = AxisTaps(region.width, width);
  const std::vector<Tap> down = AxisTaps(region.height, height);
  // Down first, a whole source row at a time (which the compiler vectorises), into one row of
  // sums; then across that row into the new pixels.
  const std::size_t span = static_cast<std::size_t>(region.width) * 3;
  std::vector<float> line(span);
  image::RgbImage zoomed(width, height);
  for (int y = 0; y < height; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const Tap& rows = down[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k < rows.weights.size(); ++k) {
      const float weight = rows.weights[k];
      const std::uint8_t* in =
          source.Pixel(region.left, region.top + rows.first + static_cast<int>(k));
      for (std::size_t i = 0; i < span; ++i) line[i] += weight * in[i];
    }
    std::uint8_t* out = zoomed.Pixel(0, y);
    for (int x = 0; x < width; ++x, out += 3) {
      const Tap& columns = across[static_cast<std::size_t>(x)];
      const float* in = &line[static_cast<std::size_t>(columns.first) * 3];
      float r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < columns.weights.size(); ++k, in += 3) {
        r += columns.weights[k] * in[0];
        g += columns.weights[k] * in[1];
        b += columns.weights[k] * in[2];
      }
      out[0] = ToByte(r);
      out[1] = ToByte(g);
      out[2] = ToByte(b);
    }
  }
  return zoomed;
}

image::RgbImage ZoomImage(const image::RgbImage& source, int width, int height) {
  return ZoomRegion(source, {0, 0, source.width, source.height}, width, height);
}

image::RgbImage CutPortrait(const image::RgbImage& frame, Rect cut_frame) {
  const Rect region = MapCutToFrame(cut_frame, kPreviewSize, {frame.width, frame.height});
  return ZoomRegion(frame, region, kPortraitSize.width, kPortraitSize.height);
}

}  // namespace camsnap
