// The camera's resolution texts, two decimal numbers joined by "*".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace docsnap {

struct Resolution {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Resolution&) const = default;
};

// Splits at the first "*": the part before it is the first number, at most 20 characters after it
// the second. Each part, blanks around it dropped, must be a decimal integer from 0 to 2^31 - 1
// (an optional "+" allowed); anything else gives no resolution, so no open is tried with it.
std::optional<Resolution> ParseResolution(std::string_view text);

}  // namespace docsnap
