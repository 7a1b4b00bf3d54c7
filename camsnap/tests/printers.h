// Readable failure output for CamSnap's value types.
#pragma once

#include <ostream>

#include "camsnap/cut_geometry.h"
#include "image/tests/printers.h"

namespace camsnap {

inline void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ") " << rect.width << " x " << rect.height;
}

}  // namespace camsnap
