// Reading and writing the AppVersion file in the ANSI code page, and the sequence file.
#include "upgrade/version_file.h"

#include <array>
#include <charconv>

#include "platform/codepage.h"
#include "platform/output_file.h"
#include "platform/shared_read_file.h"

namespace upgrade {

namespace {

std::string FirstLine(const std::string& path) {
  const auto file = platform::SharedReadFile::Open(path);
  if (!file) return {};
  std::string line;
  std::array<char, 4096> block;
  // Only the first line counts, so reading stops at its end.
  while (line.find_first_of("\r\n") == std::string::npos) {
    const auto got = file->Read(block.data(), block.size());
    if (!got || *got == 0) break;
    line.append(block.data(), *got);
  }
  return line.substr(0, line.find_first_of("\r\n"));
}

bool SaveLine(const std::string& path, const std::string& text) {
  const auto file = platform::OutputFile::Create(path);
  if (!file) return false;
  const std::string line = text + "\r\n";
  const bool written = file->Write(line.data(), line.size());
  return file->Close() && written;
}

}  // namespace

std::string LocalVersion(const std::string& version_file) {
  return platform::AnsiToUtf8(FirstLine(version_file));
}

bool SaveVersion(const std::string& version_file, const std::string& version) {
  return SaveLine(version_file, platform::Utf8ToAnsi(version));
}

uint64_t AcceptedSequence(const std::string& sequence_file) {
  const std::string line = FirstLine(sequence_file);
  uint64_t sequence = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), sequence);
  return error == std::errc() && end == line.data() + line.size() ? sequence : 0;
}

bool SaveAcceptedSequence(const std::string& sequence_file, uint64_t sequence) {
  return SaveLine(sequence_file, std::to_string(sequence));
}

}  // namespace upgrade
