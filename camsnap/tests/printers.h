// Readable failure output for CamSnap's value types.
#pragma once

#include <ostream>

#include "camsnap/bitmap.h"
#include "camsnap/cut_geometry.h"

namespace camsnap {

inline void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ") " << rect.width << " x " << rect.height;
}

// The size only: a dump of every pixel would bury the failure.
inline void PrintTo(const Bitmap& picture, std::ostream* out) {
  *out << "picture " << picture.width << " x " << picture.height;
}

}  // namespace camsnap
