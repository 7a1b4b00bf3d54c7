// Ini values read by a small parser that follows the rules of the Windows profile functions:
// [section] lines, key=value lines, names without regard to case, the first occurrence counting.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/codepage.h"
#include "platform/ini_profile.h"
#include "platform/plain_text.h"

namespace platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      const size_t close = text.find(']');
      in_section = close != std::string_view::npos &&
                   SameName(TrimBlanks(text.substr(1, close - 1)), section);
      continue;
    }
    const size_t equals = text.find('=');
    if (!in_section || equals == std::string_view::npos) continue;
    if (SameName(TrimBlanks(text.substr(0, equals)), key)) {
      return AnsiToUtf8(Unquote(TrimBlanks(text.substr(equals + 1))));
    }
  }
  return fallback;
}

}  // namespace platform
