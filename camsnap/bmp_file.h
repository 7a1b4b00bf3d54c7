// Windows bitmap files: the 24-bit file the portrait is handed back in, and the reading of the
// frame the capture driver wrote, which comes from outside and is checked before use.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "camsnap/bitmap.h"

namespace camsnap {

// A bitmap file that cannot be read: the text says what is wrong with it.
class DibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest width and height a frame file may declare.
inline constexpr int kMaxDibSide = 16384;

// A BMP file: file header, 40-byte info header, 24 bits per pixel, rows bottom up, each padded to
// four bytes.
std::string EncodeBmp(const Bitmap& picture);

// A BMP file with an info header of 40 bytes or one of its longer versions: 1, 4 or 8 bits through
// a palette, 16 bits (5-5-5 or bit fields), 24 or 32 bits; uncompressed; rows bottom up or top
// down. Throws DibError for anything else, a truncated file or sizes beyond kMaxDibSide.
Bitmap DecodeDib(std::string_view file);

}  // namespace camsnap
