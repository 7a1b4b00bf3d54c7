// Terminals described by the files of one folder, found by how they are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"
#include "sim/terminal/simulated_device.h"
#include "sim/terminal/simulated_terminal.h"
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

// The entry that answers an open of `link`, none when no file does. Throws TerminalFileError when
// two files answer it.
const TerminalFileEntry* FindTerminal(const std::vector<TerminalFileEntry>& entries,
                                      const attendance::TerminalLink& link);

// The terminals of a folder of terminal files: each open reads the folder again and reaches the
// terminal that answers it, or none. A terminal keeps its state (a clear, the records it
// delivered) for the life of this object while its file is unchanged; a changed file starts it
// anew from the file. Files are never written. A bad file makes the open fail as a call
// (TerminalCallError with the file's error), so it is seen rather than skipped.
class TerminalFolder : public sim::SimulatedLink {
 public:
  explicit TerminalFolder(std::string folder);

  // The terminal that answers an open of `link`, none when no file does: for whoever makes the
  // SDK's calls itself.
  sim::SimulatedDevice* Find(const attendance::TerminalLink& link);

 protected:
  sim::SimulatedDevice* Reach(const attendance::TerminalLink* link) override {
    return link != nullptr ? Find(*link) : nullptr;
  }

 private:
  struct Known {
    std::string text;
    std::unique_ptr<sim::SimulatedDevice> terminal;
  };

  std::string folder_;
  std::map<std::string, Known> known_;
};

}  // namespace sim
