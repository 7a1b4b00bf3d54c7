// Thumbnails from libjpeg's scaled decoding and a small area-averaging resample.
#include "docsnap/thumbnail.h"

#include <algorithm>

#include "image/jpeg.h"

namespace docsnap {

// Works out how large a picture appears in a cell, then decodes and averages a JPEG file to just
// that size. DecodeThumbnail ties the steps together: the picture's full size picks a coarse
// decoding scale, and Resample takes the decoded pixels to the fitted size. The functions share no
// state, so they can run on any thread.
Size FitInside(Size picture, Size box) {
  // Also keeps the divisions below from dividing by zero.
  if (picture.width <= 0 || picture.height <= 0) return {};
  // Compare the two ratios without rounding: width/height against box width/height.
  const long long across = static_cast<long long>(picture.width) * box.height;
  const long long down = static_cast<long long>(picture.height) * box.width;
  if (across >= down) {
    // At least one pixel, however flat the picture: 10000 by 10 gives 10 * 98 / 10000 = 0, raised
    // to 1.
    return {box.width, std::max(1, static_cast<int>(static_cast<long long>(picture.height) *
                                                    box.width / picture.width))};
  }
  return {std::max(1, static_cast<int>(static_cast<long long>(picture.width) * box.height /
                                       picture.height)),
          box.height};
}

int CoveringEighths(Size picture, Size box) {
  const Size fitted = FitInside(picture, box);
  for (int eighths = 1; eighths < 8; ++eighths) {
    // libjpeg rounds scaled sizes up.
    const int width = (picture.width * eighths + 7) / 8;
    const int height = (picture.height * eighths + 7) / 8;
    if (width >= fitted.width && height >= fitted.height) return eighths;
  }
  // Full size, also for a picture smaller than its fitted size, such as 50 by 40 fitted to 95 by
  // 76; Resample then enlarges it.
  return 8;
}

image::RgbImage Resample(const image::RgbImage& source, Size target) {
  image::RgbImage result(target.width, target.height);
  if (source.width <= 0 || source.height <= 0) return result;
  for (int y = 0; y < target.height; ++y) {
    const int top = static_cast<int>(static_cast<long long>(y) * source.height / target.height);
    // At least one source row even when enlarging, where neighbouring target rows can start at the
    // same source row. The columns below follow the same rule, so count is never zero.
    const int bottom = std::max(
        top + 1, static_cast<int>(static_cast<long long>(y + 1) * source.height / target.height));
    std::uint8_t* out = result.Row(y);
    for (int x = 0; x < target.width; ++x) {
      const int left = static_cast<int>(static_cast<long long>(x) * source.width / target.width);
      const int right = std::max(
          left + 1, static_cast<int>(static_cast<long long>(x + 1) * source.width / target.width));
      unsigned sum[3] = {0, 0, 0};
      for (int sy = top; sy < bottom; ++sy) {
        const std::uint8_t* in = source.Row(sy) + left * 3;
        for (int sx = left; sx < right; ++sx, in += 3) {
          sum[0] += in[0];
          sum[1] += in[1];
          sum[2] += in[2];
        }
      }
      const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
      // Adding half the count rounds to nearest: 10 and 11 average to (21 + 1) / 2 = 11.
      for (int c = 0; c < 3; ++c) *out++ = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return result;
}

image::RgbImage DecodeThumbnail(const std::string& path, Size box) {
  Size full;
  image::RgbImage decoded = image::ReadJpegFile(path, [&](int width, int height) {
    // Kept for the fit below, which needs the proportions of the full picture, not those of the
    // decoded size with its rounding.
    full = {width, height};
    return CoveringEighths(full, box);
  });
  return Resample(decoded, FitInside(full, box));
}

}  // namespace docsnap
