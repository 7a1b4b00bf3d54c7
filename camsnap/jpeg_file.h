// JPEG data of a picture, as the portrait is saved for the user.
#pragma once

#include <stdexcept>
#include <string>

#include "camsnap/bitmap.h"

namespace camsnap {

class JpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The portrait's compression quality.
inline constexpr int kJpegQuality = 95;

// Baseline JPEG of `picture` at `quality` (1 to 100) with libjpeg's standard tables.
std::string EncodeJpeg(const Bitmap& picture, int quality);

}  // namespace camsnap
