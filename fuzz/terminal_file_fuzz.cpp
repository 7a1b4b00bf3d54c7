// Arbitrary bytes as a terminal description file: parsing, writing back, and a download from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/terminal/simulated_terminal.h"
#include "sim/terminal/terminal_file.h"

namespace {

// Reads every record the way the download cycle does; a failing call ends it, as in the cycle.
void Download(const sim::SimulatedTerminalConfig& config) {
  sim::SimulatedTerminal terminal(config);
  const std::int32_t machine = config.machine_number;
  try {
    if (!terminal.Open({attendance::LinkKind::kUsb, machine, "", 0})) return;
    terminal.RecordCount(machine);
    if (!terminal.LoadRecords(machine)) return;
    std::size_t read = 0;
    while (terminal.NextRecord(machine)) ++read;
    if (read != config.punches.size()) std::abort();
    terminal.ClearRecords(machine);
    terminal.Close();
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
