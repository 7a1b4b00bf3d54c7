// Building picture names and drawing their numbers.
#include "docsnap/capture_name.h"

#include <cstdio>
#include <random>

namespace docsnap {

std::string PictureName(const platform::LocalDateTime& time, int number, std::string_view ending) {
  char digits[48];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%d", time.year, time.month,
                time.day, time.hour, time.minute, time.second, number);
  return digits + std::string(ending);
}

SystemNameSource::SystemNameSource() : state_(std::random_device{}()) {}

int SystemNameSource::Draw() {
  // A linear congruential step is plenty for a number that only has to differ from its neighbours.
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<int>((state_ >> 8) % 1000);
}

}  // namespace docsnap
