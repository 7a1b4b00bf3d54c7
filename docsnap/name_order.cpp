// NTFS's listing order: an ordinal compare of upper-cased UTF-16 code units.
#include "docsnap/name_order.h"

#include <algorithm>
#include <string>

#include "platform/unicode.h"

namespace docsnap {

char16_t UpcaseUnit(char16_t unit) {
  const auto minus = [unit](int offset) { return static_cast<char16_t>(unit - offset); };
  if (unit >= u'a' && unit <= u'z') return minus(0x20);
  if (unit < 0x80) return unit;
  if (unit == 0xB5) return 0x39C;  // micro sign -> capital mu
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return minus(0x20);
  if (unit == 0xFF) return 0x178;
  // Latin Extended-A: capital and small letters alternate, with two runs the other way round.
  if (unit >= 0x100 && unit <= 0x17F && unit != 0x130 && unit != 0x131 && unit != 0x138 &&
      unit != 0x149 && unit != 0x17F) {
    const bool odd_is_small = unit < 0x139 || (unit > 0x148 && unit < 0x179);
    if (odd_is_small && unit % 2 == 1) return minus(1);
    if (!odd_is_small && unit % 2 == 0) return minus(1);
    return unit;
  }
  if (unit == 0x131) return u'I';
  if (unit == 0x3C2) return 0x3A3;  // final sigma
  if (unit >= 0x3B1 && unit <= 0x3CB) return minus(0x20);
  if (unit >= 0x430 && unit <= 0x44F) return minus(0x20);
  if (unit >= 0x450 && unit <= 0x45F) return minus(0x50);
  if (unit >= 0xFF41 && unit <= 0xFF5A) return minus(0x20);
  return unit;
}

bool ListsBefore(std::string_view a, std::string_view b) {
  const std::u16string left = platform::Utf8ToUtf16(a);
  const std::u16string right = platform::Utf8ToUtf16(b);
  return std::lexicographical_compare(
      left.begin(), left.end(), right.begin(), right.end(),
      [](char16_t x, char16_t y) { return UpcaseUnit(x) < UpcaseUnit(y); });
}

}  // namespace docsnap
