// Terminals described by the files of one folder, found by how they are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/simulated_terminal.h"
#include "sim/terminal/terminal_file.h"

namespace sim {

// A description file larger than this is refused rather than read (about 500,000 punches).
inline constexpr std::size_t kMaxTerminalFileSize = 16 * 1024 * 1024;

// Whole bytes of one file (path in UTF-8). Throws TerminalFileError naming it when it cannot be
// read or is larger than kMaxTerminalFileSize.
std::string ReadTerminalFileText(const std::string& path);

struct TerminalFileEntry {
  std::string path;  // UTF-8
  std::string text;
  TerminalFile file;
};

// Every *.ini file of `folder` (UTF-8), parsed, in name order. Throws TerminalFileError for an
// unreadable folder or any bad file: a terminal file with a fault is never quietly left out.
std::vector<TerminalFileEntry> ReadTerminalFolder(const std::string& folder);

// What an open operation asks for. Serial terminals share a port (an RS485 bus) and answer to
// their machine number; USB terminals to their machine number; network terminals to their
// address and port.
struct LinkRequest {
  LinkType type = LinkType::kNetwork;
  std::string address;
  std::int32_t port = 0;
  std::int32_t machine_number = 0;
};

// The entry that answers `request`, none when no file does. Throws TerminalFileError when two
// files answer it.
const TerminalFileEntry* FindTerminal(const std::vector<TerminalFileEntry>& entries,
                                      const LinkRequest& request);

// The SDK's view of a folder of terminal files: each open reads the folder again and links to the
// terminal that answers it, or answers false when none does. A terminal keeps its state (a clear,
// the records it delivered) for the life of this object while its file is unchanged; a changed
// file starts it anew from the file. Files are never written. A bad file makes the open fail as a
// call (TerminalCallError with the file's error), so it is seen rather than skipped.
class TerminalFolder : public attendance::AttendanceTerminal {
 public:
  explicit TerminalFolder(std::string folder);

  bool OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                      std::int32_t baud_rate) override;
  bool OpenNetworkLink(std::string_view address, std::int32_t port) override;
  bool OpenUsbLink(std::int32_t machine_number) override;
  bool PostConnectCall(std::int32_t machine_number, std::int32_t value) override;
  bool SetDeviceEnabled(std::int32_t machine_number, bool enabled) override;
  bool ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                  std::int32_t& value) override;
  bool LoadAttendanceLog(std::int32_t machine_number) override;
  bool UsesTextEnrolment(std::int32_t machine_number) override;
  bool NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                      std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                      std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                      std::int32_t& minute, std::int32_t& second,
                      std::int32_t& extra_inout) override;
  bool NextRecordNumber(std::int32_t machine_number, std::int32_t& enrolment_number,
                        std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                        std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                        std::int32_t& minute, std::int32_t& second, std::int32_t& extra3,
                        std::int32_t& extra4) override;
  bool ClearAttendanceLog(std::int32_t machine_number) override;
  bool PostDownloadCall(std::int32_t machine_number) override;
  bool CloseLink() override;

 private:
  // Links `current_` to the terminal answering `request`, or to none.
  attendance::SimulatedTerminal* Select(const LinkRequest& request);

  struct Known {
    std::string text;
    std::unique_ptr<attendance::SimulatedTerminal> terminal;
  };

  std::string folder_;
  std::map<std::string, Known> known_;
  attendance::SimulatedTerminal* current_ = nullptr;
};

}  // namespace sim
