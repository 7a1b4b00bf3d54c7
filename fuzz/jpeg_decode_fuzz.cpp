// A picture file in DocSnap's folder, or one the camera control hands over, is outside input: any
// bytes must end in an ImageError or in a picture of the size asked for, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the scale, as the thumbnails ask for one; the rest is the file.
  if (size < 1) return 0;
  const int eighths = data[0] % 8 + 1;
  int full_width = 0, full_height = 0;
  image::RgbImage picture;
  try {
    picture = image::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                                [&](int w, int h) {
                                  full_width = w;
                                  full_height = h;
                                  return eighths;
                                });
  } catch (const image::ImageError&) {
    return 0;
  }
  // libjpeg rounds scaled sizes up.
  if (picture.width != (full_width * eighths + 7) / 8 ||
      picture.height != (full_height * eighths + 7) / 8 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    __builtin_trap();
  }
  return 0;
}
