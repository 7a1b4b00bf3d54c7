// Splits T-SQL text into tokens: literals and identifiers first, so nothing inside them is
// ever mistaken for a keyword, function or parameter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dataserver {

enum class TokenKind {
  kWord,              // keyword or bare identifier
  kQuotedIdentifier,  // [name] or "name"; text holds the name itself
  kString,            // 'text' or N'text'; text holds the literal as SQL, quotes included
  kNumber,
  kParameter,  // :name or @name; text holds the bare name
  kSymbol,     // operator or punctuation
};

struct Token {
  TokenKind kind;
  std::string text;
  size_t offset;  // where the token starts in the statement, for error messages

  bool IsWord(std::string_view word) const;  // a bare word, letter case ignored
  bool IsSymbol(std::string_view symbol) const {
    return kind == TokenKind::kSymbol && text == symbol;
  }
};

// Throws StoreError (kErrorUnsupportedSql) for an unterminated literal or comment, a stray
// character, a positional '?' or a system variable (@@name).
std::vector<Token> Tokenize(std::string_view sql);

}  // namespace dataserver
