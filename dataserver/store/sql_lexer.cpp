// The T-SQL tokenizer: comments dropped, literals kept whole, N'' prefixes dropped.
#include "dataserver/store/sql_lexer.h"

#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Turns SQL text into a flat token list in a single left-to-right pass that shares one cursor,
// pos_. Blanks and comments are skipped, then the next one or two characters choose the routine
// that consumes a whole token and leaves the cursor just past it. Because quoted runs are consumed
// whole, keywords or parameters inside them never become tokens of their own. Text that cannot be
// read, or that the chosen rules find ambiguous, ends the pass with a StoreError, so no partial
// list is returned.
bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
  return IsWordStart(c) || IsDigit(c) || c == '$';
}
// Folds ASCII letters only, whatever the locale; bytes from 0x80 up pass through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[noreturn]] void Refuse(const std::string& what, size_t offset) {
  throw StoreError(kErrorUnsupportedSql, what + " at offset " + std::to_string(offset));
}

class Lexer {
 public:
  Lexer(std::string_view sql, LexRules rules) : sql_(sql), rules_(rules) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    while (SkipBlanksAndComments()) {
      const size_t start = pos_;
      const char c = sql_[pos_];
      // The prefix tests must come before IsWordStart, which also accepts N and X and would split
      // the literal into a word and a string.
      if ((c == 'N' || c == 'n') && Peek(1) == '\'') {
        ++pos_;  // N'...' is the same text to SQLite, which stores UTF-8 anyway
        tokens.push_back({TokenKind::kString, QuotedRun('\''), start});
      } else if ((c == 'X' || c == 'x') && Peek(1) == '\'') {
        Refuse("binary literal", start);
      } else if (IsWordStart(c)) {
        tokens.push_back({TokenKind::kWord, WordRun(), start});
        // The word has been consumed, so Peek(0) is the character right after it: E'a' stops here
        // with the cursor on the quote.
        if (Postgresql() &&
            (Peek(0) == '\'' || tokens.back().text.find('$') != std::string::npos)) {
          Refuse("a prefixed string or '$' in a word", start);
        }
      } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
        tokens.push_back({TokenKind::kNumber, NumberRun(), start});
      } else if (c == '\'') {
        tokens.push_back({TokenKind::kString, QuotedRun('\''), start});
      } else if (c == '"') {
        tokens.push_back({TokenKind::kQuotedIdentifier, Unquote(QuotedRun('"'), '"'), start});
      } else if (c == '[') {
        tokens.push_back({TokenKind::kQuotedIdentifier, BracketRun(), start});
      } else if (c == ':' || c == '@') {
        tokens.push_back({TokenKind::kParameter, ParameterRun(), start});
      } else {
        tokens.push_back({TokenKind::kSymbol, SymbolRun(), start});
        // Catches U&'...', whose U has already been pushed as an ordinary word; the exception
        // discards it.
        if (Postgresql() && c == '&' && (Peek(0) == '\'' || Peek(0) == '"')) {
          Refuse("a Unicode-escaped literal", start);
        }
      }
    }
    return tokens;
  }

 private:
  // Gives '\0' past the end, so lookahead needs no bounds check of its own.
  char Peek(size_t ahead) const { return pos_ + ahead < sql_.size() ? sql_[pos_ + ahead] : '\0'; }

  // False at the end of the text.
  bool SkipBlanksAndComments() {
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '-' && Peek(1) == '-') {
        while (pos_ < sql_.size() && sql_[pos_] != '\n') ++pos_;
      } else if (c == '/' && Peek(1) == '*') {
        const size_t end = sql_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) Refuse("unterminated comment", pos_);
        // Some databases nest comments and others do not: they would end it in different places.
        if (sql_.substr(pos_ + 2, end - pos_ - 2).find("/*") != std::string_view::npos) {
          Refuse("a comment inside a comment", pos_);
        }
        pos_ = end + 2;
      } else {
        return true;
      }
    }
    return false;
  }

  std::string WordRun() {
    const size_t start = pos_;
    while (pos_ < sql_.size() && IsWordChar(sql_[pos_])) ++pos_;
    return std::string(sql_.substr(start, pos_ - start));
  }

  std::string NumberRun() {
    const size_t start = pos_;
    while (pos_ < sql_.size() && (IsDigit(sql_[pos_]) || sql_[pos_] == '.')) ++pos_;
    // An exponent is taken only when a digit follows, directly or after a sign: 1e5 and 1e+5 are
    // each one number. In 1e the e is left over and refused below.
    if (pos_ < sql_.size() && (sql_[pos_] == 'e' || sql_[pos_] == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      pos_ += 2;
      while (pos_ < sql_.size() && IsDigit(sql_[pos_])) ++pos_;
    }
    // Without this, 12abc would become the number 12 followed by the word abc.
    if (pos_ < sql_.size() && IsWordChar(sql_[pos_])) Refuse("malformed number", start);
    return std::string(sql_.substr(start, pos_ - start));
  }

  // A run quoted by `quote`, a doubled quote standing for one; returned with its quotes.
  std::string QuotedRun(char quote) {
    const size_t start = pos_;
    ++pos_;
    for (;;) {
      if (pos_ >= sql_.size()) Refuse("unterminated literal", start);
      if (quote == '\'' && sql_[pos_] == '\\' && Postgresql()) {
        Refuse("a backslash in a string literal", pos_);
      }
      if (sql_[pos_] == quote) {
        // In 'it''s' the first inner quote sees its twin and both are stepped over; the last quote
        // has none and ends the run.
        if (Peek(1) != quote) break;
        ++pos_;
      }
      ++pos_;
    }
    ++pos_;
    return std::string(sql_.substr(start, pos_ - start));
  }

  // Drops the outer quotes and halves doubled ones: "a""b" becomes a"b.
  static std::string Unquote(const std::string& quoted, char quote) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      out += quoted[i];
      if (quoted[i] == quote) ++i;
    }
    return out;
  }

  std::string BracketRun() {
    const size_t start = pos_;
    std::string name;
    ++pos_;
    for (;;) {
      if (pos_ >= sql_.size()) Refuse("unterminated [identifier]", start);
      if (sql_[pos_] == ']') {
        // A doubled ] stands for one, so [a]]b] yields a]b.
        if (Peek(1) != ']') break;
        ++pos_;
      }
      name += sql_[pos_++];
    }
    ++pos_;
    return name;
  }

  std::string ParameterRun() {
    const size_t start = pos_;
    if (sql_[pos_] == '@' && Peek(1) == '@') Refuse("system variable", start);
    ++pos_;
    if (pos_ >= sql_.size() || !IsWordStart(sql_[pos_])) Refuse("parameter without a name", start);
    return WordRun();
  }

  std::string SymbolRun() {
    // Tried before the single characters, otherwise <= would come out as < and =.
    static constexpr std::string_view kTwoChar[] = {"<=", ">=", "<>", "!=", "||", "==", "<<", ">>"};
    const std::string_view two = sql_.substr(pos_, 2);
    for (std::string_view op : kTwoChar) {
      if (two == op) {
        pos_ += 2;
        return std::string(op);
      }
    }
    static constexpr std::string_view kOneChar = "(),.;=<>+-*/%&|~";
    const char c = sql_[pos_];
    if (kOneChar.find(c) == std::string_view::npos) {
      Refuse(std::string("unexpected character '") + c + "'", pos_);
    }
    ++pos_;
    return std::string(1, c);
  }

  bool Postgresql() const { return rules_ == LexRules::kPostgresql; }

  // A view, not a copy: the caller's text must outlive the lexer, while tokens own their strings.
  std::string_view sql_;
  LexRules rules_;
  size_t pos_ = 0;
};

}  // namespace

// A quoted identifier never matches, so [select] is not taken for the keyword.
bool Token::IsWord(std::string_view word) const {
  if (kind != TokenKind::kWord || text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[i]) != Lower(word[i])) return false;
  }
  return true;
}

std::vector<Token> Tokenize(std::string_view sql, LexRules rules) {
  return Lexer(sql, rules).Run();
}

}  // namespace dataserver
