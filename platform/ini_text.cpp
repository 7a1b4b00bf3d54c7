// Splitting INI text into its lines.
#include "platform/ini_text.h"

#include "platform/plain_text.h"

namespace platform {
namespace {

// Cuts INI text into lines and sorts them by kind without copying: SplitIniLines strips the line
// ends and passes each line to Classify, which trims it and fills the fields its kind uses. The
// views point into the caller's text, which must outlive them.
bool IsComment(std::string_view trimmed, const IniSyntax& syntax) {
  return !trimmed.empty() && syntax.comment_marks.find(trimmed.front()) != std::string_view::npos;
}

IniLine Classify(std::size_t number, std::string_view text, const IniSyntax& syntax) {
  IniLine line;
  line.number = number;
  line.text = text;
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty() || IsComment(trimmed, syntax)) return line;
  if (trimmed.front() == '[') {
    line.kind = IniLine::Kind::kSection;
    const std::string_view inside = trimmed.substr(1);
    const std::size_t close = inside.find(']');
    line.closed = close != std::string_view::npos;
    // Without a ']' close is npos and substr takes the whole rest: "[abc" gives the name "abc"
    // with closed false.
    line.name = TrimBlanks(inside.substr(0, close));
    if (line.closed) {
      line.after = TrimBlanks(inside.substr(close + 1));
      if (IsComment(line.after, syntax)) line.after = {};
    }
    return line;
  }
  // The first '=' splits: "a=b=c" gives "a" and "b=c".
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) {
    line.kind = IniLine::Kind::kOther;
    return line;
  }
  line.kind = IniLine::Kind::kEntry;
  line.name = TrimBlanks(trimmed.substr(0, equals));
  line.value = TrimBlanks(trimmed.substr(equals + 1));
  return line;
}

}  // namespace

std::vector<IniLine> SplitIniLines(std::string_view text, const IniSyntax& syntax) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<IniLine> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // npos + 1 would wrap to 0 and loop for ever, so a last line without LF removes all that is
    // left.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(Classify(++number, line, syntax));
  }
  return lines;
}

}  // namespace platform
