// Reading a resolution text of the camera control.
#include "docsnap/resolution_text.h"

#include <charconv>
#include <limits>

#include "platform/plain_text.h"

namespace docsnap {
namespace {

// Text beyond this length after the "*" is cut off before the number is read.
constexpr std::size_t kSecondPartLength = 20;

std::optional<std::int32_t> ReadNumber(std::string_view text) {
  text = platform::TrimBlanks(text);
  // std::from_chars does not take a "+", so it is dropped here. It would take a "-", which the
  // digit test below refuses, along with "+-5" and a blank part.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, as in "768px", leave `end` short of the text's end; 2147483648 gives a
  // range error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Resolution> ParseResolution(std::string_view text) {
  const auto star = text.find('*');
  if (star == std::string_view::npos) return std::nullopt;
  const auto width = ReadNumber(text.substr(0, star));
  // "1024*768" has its star at 4 and gives 1024 and 768. With the star last, this part is empty
  // and refused; in "1*2*3" it is "2*3" and refused too.
  const auto height = ReadNumber(text.substr(star + 1, kSecondPartLength));
  if (!width || !height) return std::nullopt;
  return Resolution{*width, *height};
}

}  // namespace docsnap
