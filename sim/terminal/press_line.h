// The lines that press punches on served terminals: "CARD [YYYY-MM-DD HH:MM:SS]", each line
// beginning with the terminal's name when several are served; and their reading from a file or
// a FIFO.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "attendance/terminal/attendance_terminal.h"

namespace sim {

class PressLineError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct PressLine {
  std::string terminal;  // empty unless names are expected
  std::string card;
  std::optional<attendance::PunchTime> time;  // none: the time of the press

  bool operator==(const PressLine&) const = default;
};

// None for a blank line or a comment ("#" first); throws PressLineError for anything else that
// is not such a line (a time that makes no date among them).
std::optional<PressLine> ParsePressLine(std::string_view line, bool named);

// Hands every press of the file's lines to `press`, a bad line to `log`; a FIFO is opened again
// after each writer, and read until the program ends.
void ReadPresses(const std::string& path, bool named,
                 const std::function<void(const PressLine&)>& press,
                 const std::function<void(const std::string&)>& log);

}  // namespace sim
