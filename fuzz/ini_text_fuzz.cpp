// Arbitrary bytes as INI text: every line found, in order, each view inside the text, with the
// promises SplitIniLines makes about names and values kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini_text.h"
#include "platform/plain_text.h"

namespace {

// Each input is split twice, with ";" and then with ";#" as comment marks, and every returned line
// is checked against the text it came from. A failed Check aborts, which the fuzzer reports as a
// crash. Split goes through the lines first and then compares their number with a count of its
// own.
void Check(bool holds) {
  if (!holds) std::abort();
}

bool Inside(std::string_view part, std::string_view whole) {
  // An empty view may point anywhere, even to null, so its address is not compared.
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool Trimmed(std::string_view text) {
  return platform::TrimBlanks(text).size() == text.size();
}

void Split(std::string_view text, const platform::IniSyntax& syntax) {
  using Kind = platform::IniLine::Kind;
  std::size_t expected_number = 1;
  for (const platform::IniLine& line : platform::SplitIniLines(text, syntax)) {
    Check(line.number == expected_number++);
    Check(Inside(line.text, text) && line.text.find('\n') == std::string_view::npos);
    Check(Inside(line.name, line.text) && Inside(line.value, line.text));
    Check(Inside(line.after, line.text));
    Check(Trimmed(line.name) && Trimmed(line.value) && Trimmed(line.after));
    const std::string_view trimmed = platform::TrimBlanks(line.text);
    switch (line.kind) {
      case Kind::kBlank:
        // The test for emptiness comes first because front() needs at least one character.
        Check(trimmed.empty() ||
              syntax.comment_marks.find(trimmed.front()) != std::string_view::npos);
        break;
      case Kind::kSection:
        Check(trimmed.front() == '[');
        // A closed header ends at its first ']', so its name holds none; an unclosed one has
        // nothing after it.
        Check(!line.closed || line.name.find(']') == std::string_view::npos);
        Check(line.closed || line.after.empty());
        break;
      case Kind::kEntry:
        Check(line.name.find('=') == std::string_view::npos);
        break;
      case Kind::kOther:
        Check(trimmed.find('=') == std::string_view::npos && trimmed.front() != '[');
        break;
    }
  }
  // As many lines as line ends, and one more for text after the last.
  std::size_t lines = 0;
  // A leading byte order mark is not text: alone it gives no lines. "a\n" gives one line and
  // "a\nb" two.
  const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  for (const char c : body) lines += c == '\n';
  if (!body.empty() && body.back() != '\n') ++lines;
  Check(platform::SplitIniLines(text, syntax).size() == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Split(text, {";"});
  Split(text, {";#"});
  return 0;
}
