// Windows bitmaps: the pixel rows a device-independent bitmap holds, the 24-bit BMP file, and the
// checked reading of BMP files that come from outside (a capture driver's frame).
#pragma once

#include <string>
#include <string_view>

#include "image/rgb_image.h"

namespace image {

// The largest width and height a bitmap file may declare.
inline constexpr int kMaxDibSide = 16384;

enum class RowOrder { TopDown, BottomUp };

// The pixels of a 24-bit device-independent bitmap of `picture`: blue, green, red, each row padded
// with zeros to four bytes, in `order` (TopDown goes with a negative biHeight).
std::string DibPixels(const RgbImage& picture, RowOrder order);

// A BMP file: file header, 40-byte info header, 24 bits per pixel, rows bottom up.
std::string EncodeBmp(const RgbImage& picture);

// A BMP file with an info header of 40 bytes or one of its longer versions: 1, 4 or 8 bits through
// a palette, 16 bits (5-5-5 or bit fields), 24 or 32 bits; uncompressed; rows bottom up or top
// down. Throws ImageError for anything else, a truncated file or sizes beyond kMaxDibSide.
RgbImage DecodeDib(std::string_view file);

}  // namespace image
