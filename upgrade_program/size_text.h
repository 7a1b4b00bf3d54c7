// The 大小 cell of a listed file: its size in whole KiB with the user's thousands separators.
#pragma once

#include <cstdint>
#include <string>

namespace upgrade_program {

// The larger of size / 1024 and 1, rounded to the nearest whole number (halves away from zero),
// its digits grouped by threes with `thousands_separator`, then " KB": 1536 gives "2 KB", 100
// gives "1 KB", 1048576 gives "1,024 KB" with ",".
std::string SizeText(int32_t size, const std::string& thousands_separator);

}  // namespace upgrade_program
