// Arbitrary bytes as a line of a press file, read with and without the terminal's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/terminal/press_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  for (const bool named : {false, true}) {
    try {
      const auto press = sim::ParsePressLine(line, named);
      if (press && (press->card.empty() || press->card.size() > 64)) std::abort();
      if (press && press->time && (press->time->month < 1 || press->time->month > 12)) std::abort();
    } catch (const sim::PressLineError&) {
    }
  }
  return 0;
}
