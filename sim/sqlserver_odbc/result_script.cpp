// Reading the test driver's scripts, a line at a time.
#include "sim/sqlserver_odbc/result_script.h"

#include <charconv>
#include <stdexcept>

#include "platform/plain_text.h"

namespace sim::sqlserver {
namespace {

// Turns script text into requests and catalog procedures and looks them up again. ParseScript runs
// a Reader over the text: each pass takes one line, splits words off its front and adds to the
// request or procedure opened last, so the order of lines decides what a line belongs to. The
// first line that cannot be read ends the parse with an exception, and no partial Script comes
// back. Procedure names are compared after lowering ASCII letters, request prefixes exactly.
bool SameText(std::string_view a, std::string_view b) {
  return platform::AsciiLower(a) == platform::AsciiLower(b);
}

// The word up to the next blank, taken off the front of `rest`.
std::string_view TakeWord(std::string_view& rest) {
  // Trimming first keeps a leading blank from yielding an empty word; trimming again after the cut
  // lets callers take rest.empty() to mean that nothing is left on the line.
  rest = platform::TrimBlanks(rest);
  // The last word has no blank after it; find then gives npos, which min turns into the full
  // length so that substr stays in range.
  const size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest = platform::TrimBlanks(rest.substr(end));
  return word;
}

// Holds views into the caller's text, which must outlive the Reader; what goes into the Script is
// copied. Good for one Read, which moves the script out.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Script Read() {
    while (NextLine()) Item();
    return std::move(script_);
  }

 private:
  bool NextLine() {
    while (!text_.empty()) {
      const size_t end = std::min(text_.find('\n'), text_.size());
      line_ = platform::TrimBlanks(text_.substr(0, end));
      // A last line without a newline has end == size, and removing end + 1 characters would run
      // past the view.
      text_.remove_prefix(std::min(end + 1, text_.size()));
      // Counts skipped lines too, so that the number in an error matches the line in the script.
      ++number_;
      if (!line_.empty() && line_.front() != '#') return true;
    }
    return false;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error("script line " + std::to_string(number_) + ": " + why);
  }

  std::int64_t Number(std::string_view word) const {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
    // caught only by the end check. A value too large for 64 bits is reported as not a number as
    // well.
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
      Fail("not a number: " + std::string(word));
    return value;
  }

  ColumnType Type(std::string_view word) const {
    if (word == "int") return ColumnType::kInteger;
    if (word == "text") return ColumnType::kText;
    if (word == "datetime") return ColumnType::kDateTime;
    Fail("no column type " + std::string(word));
  }

  // Steps and outputs go to the request opened last. Once a procedure line has been read they are
  // refused until the next when, even though earlier requests exist.
  Request& CurrentRequest() {
    if (script_.requests.empty() || in_procedure_) Fail("outside a when block");
    return script_.requests.back();
  }

  // Works on its own copy of the view, so the words taken here do not shorten the caller's line.
  // "error 50000 42000 No such row" gives 50000, "42000" and the text "No such row"; without a
  // state in the line, "01000" is filled in.
  Message ReadMessage(std::string_view rest, bool with_state) const {
    Message m;
    m.number = static_cast<std::int32_t>(Number(TakeWord(rest)));
    m.state = with_state ? std::string(TakeWord(rest)) : "01000";
    if (m.state.size() != 5) Fail("a SQLSTATE has five characters");
    m.text = rest;
    return m;
  }

  void Item() {
    std::string_view rest = line_;
    const std::string_view word = TakeWord(rest);
    if (word == "when") {
      if (rest.empty()) Fail("when needs a text");
      script_.requests.push_back({std::string(rest), {}, {}});
      in_procedure_ = false;
    } else if (word == "procedure") {
      if (rest.empty()) Fail("procedure needs a name");
      script_.procedures.push_back({std::string(rest), {}});
      in_procedure_ = true;
    } else if (word == "param") {
      if (!in_procedure_) Fail("param outside a procedure");
      ProcedureParam p;
      p.name = TakeWord(rest);
      const std::string_view direction = TakeWord(rest);
      // Fail never returns; the kIn after the comma only gives that branch the type the
      // conditional needs.
      p.direction = direction == "in"    ? Direction::kIn
                    : direction == "out" ? Direction::kOut
                    : direction == "inout"
                        ? Direction::kInOut
                        : (Fail("no direction " + std::string(direction)), Direction::kIn);
      p.type = Type(TakeWord(rest));
      script_.procedures.back().params.push_back(std::move(p));
    } else if (word == "rows" || word == "sleep") {
      Step s;
      s.kind = word == "rows" ? Step::Kind::kRows : Step::Kind::kSleep;
      s.count = Number(TakeWord(rest));
      CurrentRequest().steps.push_back(std::move(s));
    } else if (word == "select") {
      Step s;
      s.kind = Step::Kind::kSelect;
      while (!rest.empty()) {
        const std::string_view column = TakeWord(rest);
        // Splits at the first colon, so a column name cannot hold one: "a:b:int" fails with no
        // column type "b:int".
        const size_t colon = column.find(':');
        if (colon == std::string_view::npos) Fail("a column is NAME:TYPE");
        s.columns.push_back({std::string(column.substr(0, colon)), Type(column.substr(colon + 1))});
      }
      if (s.columns.empty()) Fail("select needs columns");
      CurrentRequest().steps.push_back(std::move(s));
    } else if (word == "row") {
      Request& r = CurrentRequest();
      // Rows join the last step only, so an info, error, sleep or rows line after the select ends
      // its result set.
      if (r.steps.empty() || r.steps.back().kind != Step::Kind::kSelect)
        Fail("row after no select");
      std::vector<Field> row;
      // Splits at each bar and keeps empty fields: "1||NULL" gives "1", an empty string and a
      // null, and "a|" gives two fields. The loop ends when no further bar is found, so there is
      // at least one field even on an empty line.
      for (size_t start = 0;;) {
        const size_t bar = std::min(rest.find('|', start), rest.size());
        const std::string_view field = rest.substr(start, bar - start);
        row.push_back(field == "NULL" ? Field() : Field(std::string(field)));
        if (bar == rest.size()) break;
        start = bar + 1;
      }
      if (row.size() != r.steps.back().columns.size()) Fail("row and columns differ in number");
      r.steps.back().rows.push_back(std::move(row));
    } else if (word == "info" || word == "error") {
      Step s;
      s.kind = word == "info" ? Step::Kind::kInfo : Step::Kind::kError;
      s.message = ReadMessage(rest, word == "error");
      CurrentRequest().steps.push_back(std::move(s));
    } else if (word == "output") {
      Output o;
      o.parameter = static_cast<int>(Number(TakeWord(rest)));
      if (o.parameter < 1) Fail("parameters count from 1");
      // A missing value is an empty string; only the exact word NULL makes a null.
      o.value = rest == "NULL" ? Field() : Field(std::string(rest));
      CurrentRequest().outputs.push_back(std::move(o));
    } else {
      Fail("no item " + std::string(word));
    }
  }

  std::string_view text_;
  std::string_view line_;
  int number_ = 0;
  bool in_procedure_ = false;
  Script script_;
};

}  // namespace

// Script order decides between overlapping prefixes: "SELECT a" must stand before "SELECT", or the
// shorter one answers for both. The pointer leads into `requests` and is good only while that
// vector is unchanged.
const Request* Script::Find(std::string_view sql) const {
  for (const Request& r : requests) {
    if (sql.starts_with(r.prefix)) return &r;
  }
  return nullptr;
}

const Procedure* Script::FindProcedure(std::string_view name) const {
  for (const Procedure& p : procedures) {
    if (SameText(p.name, name)) return &p;
  }
  return nullptr;
}

Script ParseScript(std::string_view text) {
  return Reader(text).Read();
}

}  // namespace sim::sqlserver
