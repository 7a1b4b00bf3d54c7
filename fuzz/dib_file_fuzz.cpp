// A frame file written by the capture driver is outside input: any bytes must end in a DibError
// or in a picture of the declared size, which survives writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camsnap/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  camsnap::Bitmap picture;
  try {
    picture = camsnap::DecodeDib(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const camsnap::DibError&) {
    return 0;
  }
  if (picture.width < 1 || picture.width > camsnap::kMaxDibSide || picture.height < 1 ||
      picture.height > camsnap::kMaxDibSide ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    __builtin_trap();
  }
  if (!(camsnap::DecodeDib(camsnap::EncodeBmp(picture)) == picture)) __builtin_trap();
  return 0;
}
