// INI text split into its lines: [section] lines, key = value lines and the rest; what each
// reader makes of them (case, repeats, errors) is the reader's own rule.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

struct IniLine {
  enum class Kind {
    kBlank,    // nothing but blanks, or a comment
    kSection,  // starts with '['
    kEntry,    // holds '='
    kOther,    // none of these: for a reader to refuse, skip or read as it likes
  };
  Kind kind = Kind::kBlank;
  std::size_t number = 0;  // counted from 1
  // The line as it stands, without its end (LF or CR LF): for checks of every character.
  std::string_view text;
  // kSection: up to the first ']' (all of the rest when there is none); kEntry: before the first
  // '='. Blanks (platform/plain_text.h) trimmed.
  std::string_view name;
  // kEntry: after the first '=', blanks trimmed.
  std::string_view value;
  // kSection: whether a ']' ends the name, and what follows it, blanks and a comment dropped.
  bool closed = false;
  std::string_view after;
};

// What counts as a comment: a line whose first character after blanks is one of `comment_marks`.
struct IniSyntax {
  std::string_view comment_marks = ";";
};

// Every line of `text` in order, views into it. A UTF-8 byte order mark at the start is dropped.
// Never fails: a malformed line is a kOther or an unclosed kSection, for the reader to judge.
std::vector<IniLine> SplitIniLines(std::string_view text, const IniSyntax& syntax = {});

}  // namespace platform
