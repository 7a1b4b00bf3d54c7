// Finding the terminal file that answers an open, and keeping each terminal's state.
#include "sim/terminal/terminal_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/console_text.h"
#include "platform/error_text.h"

namespace sim {
namespace {

// The extension is compared without regard to ASCII case, so "T5.INI" counts like "t5.ini". A file
// named just ".ini" has no extension for std::filesystem and is passed over.
bool IsIniFile(const std::filesystem::path& path) {
  std::string extension = platform::PathUtf8(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == ".ini";
}

bool Answers(const TerminalFile& file, const attendance::TerminalLink& request) {
  if (file.link.type != request.kind) return false;
  switch (request.kind) {
    case LinkKind::kSerial:
      return file.link.port == request.port &&
             file.terminal.machine_number == request.machine_number;
    case LinkKind::kNetwork:
      return file.link.address == request.address && file.link.port == request.port;
    case LinkKind::kUsb:
      return file.terminal.machine_number == request.machine_number;
  }
  return false;
}

// Names the same fields that Answers compares, so the message about two matching files shows what
// they share.
std::string Describe(const attendance::TerminalLink& request) {
  std::string text(LinkKindText(request.kind));
  switch (request.kind) {
    case LinkKind::kSerial:
      return text + " port " + std::to_string(request.port) + " machine " +
             std::to_string(request.machine_number);
    case LinkKind::kNetwork:
      return text + " " + request.address + " port " + std::to_string(request.port);
    case LinkKind::kUsb:
      return text + " machine " + std::to_string(request.machine_number);
  }
  return text;
}

}  // namespace

std::string ReadTerminalFileText(const std::string& path) {
  std::ifstream in(platform::Utf8Path(path), std::ios::binary);
  if (!in) throw TerminalFileError(path + ": cannot be opened for reading");
  std::string text;
  char chunk[64 * 1024];
  // Read by chunks up to one byte past the limit: the size on disk may change meanwhile.
  while (in && text.size() <= kMaxTerminalFileSize) {
    in.read(chunk, sizeof chunk);
    // The last, short chunk sets the stream's fail and end flags but its bytes are in the buffer,
    // so gcount decides how much is appended.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Tests bad() and not the stream itself, because reaching the end of the file also sets failbit.
  if (in.bad()) throw TerminalFileError(path + ": cannot be read");
  if (text.size() > kMaxTerminalFileSize)
    throw TerminalFileError(path + ": larger than " +
                            std::to_string(kMaxTerminalFileSize / (1024 * 1024)) + " MiB");
  return text;
}

std::vector<TerminalFileEntry> ReadTerminalFolder(const std::string& folder) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (std::filesystem::directory_iterator it(platform::Utf8Path(folder), error), end;
       !error && it != end; it.increment(error)) {
    if (IsIniFile(it->path()) && it->is_regular_file()) paths.push_back(it->path());
  }
  if (error) throw TerminalFileError(folder + ": cannot be read: " + platform::ErrorText(error));
  // Directory order is unspecified; sorting fixes which bad file is reported first and which of
  // two clashing files is named first.
  std::sort(paths.begin(), paths.end());
  std::vector<TerminalFileEntry> entries;
  for (const auto& path : paths) {
    TerminalFileEntry entry{platform::PathUtf8(path), {}, {}};
    entry.text = ReadTerminalFileText(entry.path);
    entry.file = ParseTerminalFile(entry.path, entry.text);
    entries.push_back(std::move(entry));
  }
  return entries;
}

const TerminalFileEntry* FindTerminal(const std::vector<TerminalFileEntry>& entries,
                                      const attendance::TerminalLink& request) {
  const TerminalFileEntry* found = nullptr;
  // The search goes on after a match, since a second one is an error. The result points into
  // `entries` and lives no longer than that vector.
  for (const auto& entry : entries) {
    if (!Answers(entry.file, request)) continue;
    if (found != nullptr)
      throw TerminalFileError(found->path + " and " + entry.path + " both answer " +
                              Describe(request));
    found = &entry;
  }
  return found;
}

TerminalFolder::TerminalFolder(std::string folder) : folder_(std::move(folder)) {}

sim::SimulatedDevice* TerminalFolder::Find(const attendance::TerminalLink& link) {
  try {
    const auto entries = ReadTerminalFolder(folder_);
    const TerminalFileEntry* entry = FindTerminal(entries, link);
    if (entry == nullptr) return nullptr;
    Known& known = known_[entry->path];
    // The whole text is compared, so even an edited comment replaces the device, and pointers
    // handed out for the old one become invalid. A file that disappears leaves its entry here, so
    // its state is still there if it returns unchanged.
    if (!known.terminal || known.text != entry->text) {
      known.text = entry->text;
      known.terminal = std::make_unique<sim::SimulatedDevice>(entry->file.terminal);
    }
    return known.terminal.get();
  } catch (const TerminalFileError& e) {
    throw attendance::TerminalCallError(e.what());
  }
}

}  // namespace sim
