// JPEG files to and from 8-bit RGB pictures, through libjpeg-turbo.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace docsnap {

// Rows top to bottom, 3 bytes per pixel (red, green, blue), no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 3;
  }
};

// A file that cannot be read or written, or whose bytes are not a usable JPEG.
class JpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest file read, far above what a document camera writes: a larger one is refused before
// anything is read, so that no file can exhaust a 32-bit process's memory.
inline constexpr std::uint64_t kMaxJpegFileSize = std::uint64_t{64} << 20;
// The most pixels decoded at the chosen scale (about 120 MB of RGB).
inline constexpr std::uint64_t kMaxDecodedPixels = 40'000'000;

// Decodes the file at `path` (UTF-8); throws JpegError for a file that cannot be read, is larger
// than kMaxJpegFileSize, is not a usable JPEG or decodes to more than kMaxDecodedPixels. `eighths`,
// given the picture's full width and height, answers the scale in eighths (1 to 8) at which libjpeg
// decodes it; the default decodes in full.
RgbImage ReadJpegFile(const std::string& path,
                      const std::function<int(int width, int height)>& eighths = {});
// Decodes JPEG bytes held in memory, the same way.
RgbImage DecodeJpeg(const std::vector<std::uint8_t>& bytes,
                    const std::function<int(int width, int height)>& eighths = {});
// The file is there and decodes as a JPEG.
bool IsReadableJpeg(const std::string& path);
// Encodes at `quality` (1 to 100) and writes the file at `path` (UTF-8), replacing it.
void WriteJpegFile(const std::string& path, const RgbImage& image, int quality);

}  // namespace docsnap
