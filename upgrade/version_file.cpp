// Reading and writing the AppVersion file in the ANSI code page.
#include "upgrade/version_file.h"

#include <array>

#include "platform/codepage.h"
#include "platform/output_file.h"
#include "platform/shared_read_file.h"

namespace upgrade {

std::string LocalVersion(const std::string& version_file) {
  const auto file = platform::SharedReadFile::Open(version_file);
  if (!file) return {};
  std::string line;
  std::array<char, 4096> block;
  // Only the first line counts, so reading stops at its end.
  while (line.find_first_of("\r\n") == std::string::npos) {
    const auto got = file->Read(block.data(), block.size());
    if (!got || *got == 0) break;
    line.append(block.data(), *got);
  }
  return platform::AnsiToUtf8(line.substr(0, line.find_first_of("\r\n")));
}

bool SaveVersion(const std::string& version_file, const std::string& version) {
  const auto file = platform::OutputFile::Create(version_file);
  if (!file) return false;
  const std::string line = platform::Utf8ToAnsi(version) + "\r\n";
  const bool written = file->Write(line.data(), line.size());
  return file->Close() && written;
}

}  // namespace upgrade
