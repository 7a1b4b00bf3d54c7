// Arbitrary bytes as a terminal description file: parsing, writing back, and a download from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "attendance/terminal/simulated_terminal.h"
#include "sim/terminal/terminal_file.h"

namespace {

// Reads every record the way the download cycle does; a failing call ends it, as in the cycle.
void Download(const attendance::SimulatedTerminalConfig& config) {
  attendance::SimulatedTerminal terminal(config);
  const std::int32_t machine = config.machine_number;
  try {
    if (!terminal.OpenUsbLink(machine)) return;
    std::int32_t count = 0, n = 0;
    terminal.ReadStatus(machine, attendance::kRecordCountStatusItem, count);
    if (!terminal.LoadAttendanceLog(machine)) return;
    std::string text;
    std::size_t read = 0;
    if (terminal.UsesTextEnrolment(machine)) {
      while (terminal.NextRecordText(machine, text, n, n, n, n, n, n, n, n, n)) ++read;
    } else {
      while (terminal.NextRecordNumber(machine, n, n, n, n, n, n, n, n, n, n, n)) ++read;
    }
    if (read != config.punches.size()) std::abort();
    terminal.ClearAttendanceLog(machine);
    terminal.CloseLink();
  } catch (const attendance::TerminalCallError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::TerminalFile file;
  try {
    file = sim::ParseTerminalFile("fuzz.ini", text);
  } catch (const sim::TerminalFileError&) {
    return 0;
  }
  // Whatever reads must write out and read back the same.
  if (!(sim::ParseTerminalFile("written.ini", sim::FormatTerminalFile(file)) == file)) std::abort();
  Download(file.terminal);
  return 0;
}
