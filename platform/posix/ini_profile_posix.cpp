// Ini values read the way the Windows profile functions read them: names without regard to case,
// the first occurrence of a section and of a key counting, lines that are neither sections nor
// entries passed over.
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/codepage.h"
#include "platform/ini_profile.h"
#include "platform/ini_text.h"
#include "platform/plain_text.h"

namespace platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return AsciiLower(a) == AsciiLower(b);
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
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  bool in_section = false;
  for (const IniLine& line : SplitIniLines(text)) {
    if (line.kind == IniLine::Kind::kSection) {
      // Only the section's first occurrence is read, as Windows reads it: a later one of the same
      // name is passed over.
      if (in_section) break;
      in_section = line.closed && SameName(line.name, section);
    } else if (in_section && line.kind == IniLine::Kind::kEntry && SameName(line.name, key)) {
      return AnsiToUtf8(Unquote(line.value));
    }
  }
  return fallback;
}

}  // namespace platform
