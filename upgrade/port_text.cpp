// PortFromText: one sign, an optional hexadecimal prefix, then digits and nothing else.
#include "upgrade/port_text.h"

#include <charconv>
#include <climits>
#include <string_view>

namespace upgrade {
namespace {

// The whole text as an integer of `base`, or nothing.
bool ParseWhole(std::string_view text, int base, int64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

int32_t PortFromText(const std::string& text, int32_t fallback) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // from_chars takes no sign of its own here: one sign, given above, is all a port may carry.
  int64_t value = 0;
  if (digits.empty() || digits.front() == '-' || digits.front() == '+' ||
      !ParseWhole(digits, base, value)) {
    return fallback;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<int32_t>(value);
}

}  // namespace upgrade
