// A frame file written by a capture driver is outside input: any bytes must end in an ImageError
// or in a picture of the declared size, which survives writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image::RgbImage picture;
  try {
    picture = image::DecodeDib(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const image::ImageError&) {
    return 0;
  }
  if (picture.width < 1 || picture.width > image::kMaxDibSide || picture.height < 1 ||
      picture.height > image::kMaxDibSide ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    __builtin_trap();
  }
  if (!(image::DecodeDib(image::EncodeBmp(picture)) == picture)) __builtin_trap();
  return 0;
}
