// The live copy read back line by line, and written whole through the text copy's durable write.
#include "attendance/live_copy.h"

#include <utility>

#include "attendance/data_module_host.h"
#include "attendance/text_copy.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"

namespace attendance {
namespace {

// More than a terminal's log holds: a file above it is not one this program wrote.
constexpr std::size_t kMaxLiveCopySize = 64u << 20;

// The line with the field that says it was not stored.
std::string Marked(const std::string& line) {
  std::string marked = line;
  marked.append("\t").append(kLiveCopyNotStored);
  return marked;
}

}  // namespace

LiveCopy::LiveCopy(std::string folder, const std::string& device_number)
    : folder_(std::move(folder)), path_(folder_ + device_number + std::string(kLiveCopySuffix)) {
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileStartFromDisk(path_, kMaxLiveCopySize + 1);
  } catch (const std::exception& e) {
    throw TextCopyError("cannot read the live copy " + path_ + ": " + e.what());
  }
  if (!bytes) return;
  if (bytes->size() > kMaxLiveCopySize)
    throw TextCopyError("the live copy " + path_ + " is larger than any terminal's log");
  const std::string text = platform::AnsiToUtf8(*bytes);
  const std::string not_stored = Marked("");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    const bool stored = !line.ends_with(not_stored);
    if (stored) stored_.insert(line);
    lines_.push_back(std::move(line));
  }
}

void LiveCopy::Add(const std::string& line, bool stored) {
  lines_.push_back(stored ? line : Marked(line));
  try {
    Write();
  } catch (const TextCopyError&) {
    lines_.pop_back();
    throw;
  }
  if (stored) stored_.insert(line);
}

void LiveCopy::Clear() {
  lines_.clear();
  stored_.clear();
  platform::RemoveFile(path_);
}

void LiveCopy::Write() {
  WriteTextCopy(folder_, path_, lines_);
}

}  // namespace attendance
