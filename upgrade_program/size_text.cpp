// SizeText: rounding, then grouping from the right.
#include "upgrade_program/size_text.h"

#include <algorithm>
#include <cmath>

#include "upgrade_program/upgrade_program_texts.h"

namespace upgrade_program {

// Raises the KiB value to at least 1, rounds it, then puts a separator before a digit when the
// digits left are a multiple of three: in 1024 before index 1, as 4 - 1 = 3.
std::string SizeText(int32_t size, const std::string& thousands_separator) {
  const double kilobytes = std::max(static_cast<double>(size) / 1024.0, 1.0);
  const std::string digits = std::to_string(std::llround(kilobytes));
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += thousands_separator;
    text += digits[i];
  }
  return text + texts::kKilobytes;
}

}  // namespace upgrade_program
