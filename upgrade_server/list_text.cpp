// Formatting of the list text, byte for byte as the clients read it.
#include "upgrade_server/list_text.h"

#include <stdexcept>

#include "platform/codepage.h"

namespace upgrade_server {

ListHeader MakeListHeader(int mode, const std::string& version_utf8) {
  if (mode < 0 || mode > 9) throw std::invalid_argument("the mode must be one digit, 0 to 9");
  // The explicit length of 3 keeps the zero byte in the search set; without it the literal would
  // end there and a version with a zero byte would pass.
  if (version_utf8.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw std::invalid_argument("the version text must be one line");
  std::string version = platform::Utf8ToAnsi(version_utf8);
  // Characters the code page lacks do not survive the round trip, so the version is refused here,
  // not sent altered.
  if (platform::AnsiToUtf8(version) != version_utf8)
    throw std::invalid_argument("the version text cannot be written in the ANSI code page");
  return {static_cast<char>('0' + mode), std::move(version)};
}

std::string FormatListText(const ListHeader& header, const std::vector<ListedFile>& files) {
  std::string text;
  text += header.mode;
  text += '|';
  text += header.version;
  text += "\r\n";
  // Lines keep the order of `files`. A 1500-byte file with attributes 32 ends in "|1500|", its
  // digest and "|32".
  for (const ListedFile& file : files) {
    text += file.wire_name;
    text += '|';
    text += std::to_string(file.size);
    text += '|';
    text += file.digest;
    text += '|';
    text += std::to_string(file.attributes);
    text += "\r\n";
  }
  return text;
}

}  // namespace upgrade_server
