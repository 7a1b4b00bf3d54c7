// Cutting list texts into lines and lines into fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace upgrade {

// Cuts at every `separator`: "" gives no items, "a|" gives "a" and "", "a" gives "a".
std::vector<std::string> SplitText(std::string_view text, char separator);

// Lines ending in CR LF, a lone CR or a lone LF; a zero byte ends the text. A final line ending
// adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace upgrade
