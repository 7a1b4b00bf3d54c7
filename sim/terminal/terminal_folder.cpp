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

bool IsIniFile(const std::filesystem::path& path) {
  std::string extension = platform::PathUtf8(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == ".ini";
}

bool Answers(const TerminalFile& file, const LinkRequest& request) {
  if (file.link.type != request.type) return false;
  switch (request.type) {
    case LinkType::kSerial:
      return file.link.port == request.port &&
             file.terminal.machine_number == request.machine_number;
    case LinkType::kNetwork:
      return file.link.address == request.address && file.link.port == request.port;
    case LinkType::kUsb:
      return file.terminal.machine_number == request.machine_number;
  }
  return false;
}

std::string Describe(const LinkRequest& request) {
  std::string text(LinkTypeText(request.type));
  switch (request.type) {
    case LinkType::kSerial:
      return text + " port " + std::to_string(request.port) + " machine " +
             std::to_string(request.machine_number);
    case LinkType::kNetwork:
      return text + " " + request.address + " port " + std::to_string(request.port);
    case LinkType::kUsb:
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
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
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
                                      const LinkRequest& request) {
  const TerminalFileEntry* found = nullptr;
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

attendance::SimulatedTerminal* TerminalFolder::Select(const LinkRequest& request) {
  current_ = nullptr;
  try {
    const auto entries = ReadTerminalFolder(folder_);
    const TerminalFileEntry* entry = FindTerminal(entries, request);
    if (entry == nullptr) return nullptr;
    Known& known = known_[entry->path];
    if (!known.terminal || known.text != entry->text) {
      known.text = entry->text;
      known.terminal = std::make_unique<attendance::SimulatedTerminal>(entry->file.terminal);
    }
    current_ = known.terminal.get();
    return current_;
  } catch (const TerminalFileError& e) {
    throw attendance::TerminalCallError(e.what());
  }
}

bool TerminalFolder::OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                                    std::int32_t baud_rate) {
  auto* terminal = Select({LinkType::kSerial, "", port, machine_number});
  return terminal != nullptr && terminal->OpenSerialLink(port, machine_number, baud_rate);
}

bool TerminalFolder::OpenNetworkLink(std::string_view address, std::int32_t port) {
  auto* terminal = Select({LinkType::kNetwork, std::string(address), port, 0});
  return terminal != nullptr && terminal->OpenNetworkLink(address, port);
}

bool TerminalFolder::OpenUsbLink(std::int32_t machine_number) {
  auto* terminal = Select({LinkType::kUsb, "", 0, machine_number});
  return terminal != nullptr && terminal->OpenUsbLink(machine_number);
}

bool TerminalFolder::PostConnectCall(std::int32_t machine_number, std::int32_t value) {
  return current_ != nullptr && current_->PostConnectCall(machine_number, value);
}

bool TerminalFolder::SetDeviceEnabled(std::int32_t machine_number, bool enabled) {
  return current_ != nullptr && current_->SetDeviceEnabled(machine_number, enabled);
}

bool TerminalFolder::ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                                std::int32_t& value) {
  return current_ != nullptr && current_->ReadStatus(machine_number, status_item, value);
}

bool TerminalFolder::LoadAttendanceLog(std::int32_t machine_number) {
  return current_ != nullptr && current_->LoadAttendanceLog(machine_number);
}

bool TerminalFolder::UsesTextEnrolment(std::int32_t machine_number) {
  return current_ != nullptr && current_->UsesTextEnrolment(machine_number);
}

bool TerminalFolder::NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                                    std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                                    std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                                    std::int32_t& minute, std::int32_t& second,
                                    std::int32_t& extra_inout) {
  return current_ != nullptr &&
         current_->NextRecordText(machine_number, enrolment_number, extra1, extra2, year, month,
                                  day, hour, minute, second, extra_inout);
}

bool TerminalFolder::NextRecordNumber(std::int32_t machine_number, std::int32_t& enrolment_number,
                                      std::int32_t& extra1, std::int32_t& extra2,
                                      std::int32_t& year, std::int32_t& month, std::int32_t& day,
                                      std::int32_t& hour, std::int32_t& minute,
                                      std::int32_t& second, std::int32_t& extra3,
                                      std::int32_t& extra4) {
  return current_ != nullptr &&
         current_->NextRecordNumber(machine_number, enrolment_number, extra1, extra2, year, month,
                                    day, hour, minute, second, extra3, extra4);
}

bool TerminalFolder::ClearAttendanceLog(std::int32_t machine_number) {
  return current_ != nullptr && current_->ClearAttendanceLog(machine_number);
}

bool TerminalFolder::PostDownloadCall(std::int32_t machine_number) {
  return current_ != nullptr && current_->PostDownloadCall(machine_number);
}

bool TerminalFolder::CloseLink() {
  if (current_ == nullptr) return false;
  const bool closed = current_->CloseLink();
  current_ = nullptr;
  return closed;
}

}  // namespace sim
