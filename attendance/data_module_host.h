// What the data module needs from the program around it: its folder and files, message boxes, the
// shell, and the end of the program. Front ends implement it; tests observe it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace attendance {

class DataModuleHost {
 public:
  virtual ~DataModuleHost() = default;

  // The folder of the running program, ending in the path separator.
  virtual std::string ProgramFolder() const = 0;
  // Up to `max_bytes` bytes from the start of the file; empty when the file does not exist.
  // Throws std::runtime_error when it exists but cannot be read.
  virtual std::optional<std::string> ReadFileStart(const std::string& path,
                                                   std::size_t max_bytes) = 0;
  // A modal message box with the caption, an error icon and an OK button; returns when closed.
  virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
  // Hands the file to the shell's "Open" action (no parameters, no working folder, shown
  // normally, owned by the program's window); true when it started.
  virtual bool ShellOpen(const std::string& path) = 0;
  // Asks the application to end once the current event is handled; no further cycle runs.
  virtual void EndProgram() = 0;
  // The setting DbConKeyText: the key text dbcon.dll was enciphered with (UTF-8).
  virtual std::string DbConKeyText() const = 0;
};

// ReadFileStart over the platform's shared read: what a front end's host can use.
std::optional<std::string> ReadFileStartFromDisk(const std::string& path, std::size_t max_bytes);

}  // namespace attendance
