// JPEG files to and from RgbImage, through libjpeg-turbo, with libjpeg's scaled decoding.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "image/rgb_image.h"

namespace image {

// The largest file read, far above what a camera writes: a larger one is refused before anything
// is read, so that no file can exhaust a 32-bit process's memory.
inline constexpr std::uint64_t kMaxJpegFileSize = std::uint64_t{64} << 20;
// The most pixels decoded at the chosen scale (about 120 MB of RGB).
inline constexpr std::uint64_t kMaxDecodedPixels = 40'000'000;
// The most memory libjpeg may take for a picture's coefficients: a progressive file keeps them
// for the whole picture at full size, whatever the scale, so a small file claiming a huge size
// would otherwise take gigabytes. A 40-megapixel progressive picture needs at most 240 MB.
inline constexpr long kMaxDecodingMemory = 256L << 20;

// Given the picture's full width and height, the scale in eighths (1 to 8) at which libjpeg
// decodes it; an empty one decodes in full.
using Eighths = std::function<int(int width, int height)>;

// Decodes JPEG bytes; throws ImageError for bytes that are not a usable JPEG or that decode to
// more than kMaxDecodedPixels.
RgbImage DecodeJpeg(std::string_view bytes, const Eighths& eighths = {});
// Decodes the file at `path` (UTF-8) the same way; also throws ImageError, naming the file, for a
// file that cannot be read or is larger than kMaxJpegFileSize.
RgbImage ReadJpegFile(const std::string& path, const Eighths& eighths = {});
// The file is there and decodes as a JPEG.
bool IsReadableJpeg(const std::string& path);

// A baseline JPEG of `picture` at `quality` (1 to 100) with libjpeg's standard tables; throws
// ImageError for an empty picture.
std::string EncodeJpeg(const RgbImage& picture, int quality);
// Encodes the same way and writes the file at `path` (UTF-8), replacing it.
void WriteJpegFile(const std::string& path, const RgbImage& picture, int quality);

}  // namespace image
