// Press lines taken apart by their blank-separated fields, and read line by line.
#include "sim/terminal/press_line.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sim {
namespace {

// In bytes. ParsePressLine refuses a longer field, and ReadPresses cuts the bad line it logs to
// the same length, so one runaway line cannot flood the log.
constexpr std::size_t kMaxFieldSize = 64;

// The views point into `line`, so they last only as long as its characters. A '\r' counts as a
// blank, which drops the one a CRLF file leaves at the end of each line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// `count` decimal digits at `at` of `text`.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + count, value);
  // from_chars stops at the first character it cannot take: "1x" would give 1, so the end is
  // checked too.
  if (error != std::errc() || end != begin + count) throw PressLineError("bad time");
  return value;
}

attendance::PunchTime Time(std::string_view date, std::string_view clock) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || clock.size() != 8 ||
      clock[2] != ':' || clock[5] != ':')
    throw PressLineError("the time is not YYYY-MM-DD HH:MM:SS");
  // The length checks above keep each of these offsets inside its field.
  const attendance::PunchTime t{Digits(date, 0, 4),  Digits(date, 5, 2),  Digits(date, 8, 2),
                                Digits(clock, 0, 2), Digits(clock, 3, 2), Digits(clock, 6, 2)};
  // February has 29 here; the leap test below then refuses 2023-02-29 and 1900-02-29 but lets
  // 2000-02-29 through.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  // The month is tested before it indexes kDays.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] ||
      (t.month == 2 && t.day == 29 && !leap) || t.hour > 23 || t.minute > 59 || t.second > 59)
    throw PressLineError("the time makes no date");
  return t;
}

}  // namespace

std::optional<PressLine> ParsePressLine(std::string_view line, bool named) {
  const std::vector<std::string_view> fields = Fields(line);
  // Fields returns no empty field, so the first one has a character to compare.
  if (fields.empty() || fields.front().front() == '#') return std::nullopt;
  const std::size_t first = named ? 1 : 0;
  // With a name, 2 or 4 fields; without, 1 or 3. A date without its clock is refused.
  if (fields.size() != first + 1 && fields.size() != first + 3)
    throw PressLineError(named ? "a line is NAME CARD [YYYY-MM-DD HH:MM:SS]"
                               : "a line is CARD [YYYY-MM-DD HH:MM:SS]");
  for (const auto field : fields)
    if (field.size() > kMaxFieldSize) throw PressLineError("a field longer than it can be");
  PressLine press;
  if (named) press.terminal = fields[0];
  press.card = fields[first];
  if (fields.size() == first + 3) press.time = Time(fields[first + 1], fields[first + 2]);
  return press;
}

void ReadPresses(const std::string& path, bool named,
                 const std::function<void(const PressLine&)>& press,
                 const std::function<void(const std::string&)>& log) {
  const bool fifo = std::filesystem::is_fifo(path);
  // A FIFO reads as ended once its writers have closed it; opening it again waits for the next
  // writer. A regular file is read once.
  do {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      log("cannot read " + path);
      return;
    }
    for (std::string line; std::getline(in, line);) {
      try {
        if (const auto parsed = ParsePressLine(line, named)) press(*parsed);
      } catch (const PressLineError& e) {
        log(path + ": " + e.what() + ": " + line.substr(0, kMaxFieldSize));
      }
    }
  } while (fifo);
}

}  // namespace sim
