// Client names of served files and the check that keeps requests inside the served folder.
#include "upgrade_server/served_name.h"

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "upgrade_server/request.h"

namespace upgrade_server {
namespace {

// Turns paths below the served folder into the names clients see, and judges the names clients
// send back. WireName passes each path component through CheckComponent, joins them in UTF-8, then
// checks the joined name again once it is in ANSI bytes; the first failed check throws
// UnservableName. IsConfinedName works on the raw bytes of a request and only looks at the
// spelling, never at the disk.
void CheckComponent(const std::string& utf8) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '|' || c == '\\' || c == ':' || c == '/')
      throw UnservableName("the name \"" + utf8 + "\" holds a character clients cannot use");
  }
  if (utf8 == "..") throw UnservableName("a \"..\" component");
}

}  // namespace

std::string WireName(const std::filesystem::path& relative) {
  std::string utf8;
  for (const auto& component : relative) {
    const std::string part = platform::PathUtf8(component);
    CheckComponent(part);
    if (!utf8.empty()) utf8 += '\\';
    utf8 += part;
  }
  if (utf8.empty()) throw UnservableName("an empty name");
  std::string ansi = platform::Utf8ToAnsi(utf8);
  // A character the code page lacks does not come back the same, so the round trip finds names
  // that conversion has altered.
  if (platform::AnsiToUtf8(ansi) != utf8)
    throw UnservableName("the name \"" + utf8 + "\" cannot be written in the ANSI code page");
  // A double-byte character may carry the byte of | as its second half, which would split the line.
  if (ansi.find('|') != std::string::npos)
    throw UnservableName("the name \"" + utf8 +
                         "\" holds the list's field separator in ANSI bytes");
  // The bound counts ANSI bytes, so it can only be checked after conversion.
  if (ansi.size() > kMaxNameBytes)
    throw UnservableName("the name \"" + utf8 + "\" is longer than a request can carry");
  return ansi;
}

bool IsConfinedName(std::string_view wire_name) {
  if (wire_name.empty() || wire_name.front() == '\\' || wire_name.front() == '/') return false;
  if (wire_name.find(':') != std::string_view::npos) return false;
  if (wire_name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = wire_name.find_first_of("\\/", start);
    // Whole components are compared, so "..x" passes. At the last one end is npos and substr takes
    // what is left: "Bin\.." gives "Bin", then "..", and is refused.
    if (wire_name.substr(start, end - start) == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace upgrade_server
