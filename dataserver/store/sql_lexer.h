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

// How the database reads quotes and escapes. PostgreSQL has forms T-SQL lacks (backslash escapes
// under some settings, E'' and U&'' strings, dollar quoting): text that would read differently
// there is refused rather than guessed at.
enum class LexRules { kTsql, kPostgresql };

struct Token {
  TokenKind kind;
  std::string text;
  size_t offset;  // where the token starts in the statement, for error messages

  bool IsWord(std::string_view word) const;  // a bare word, letter case ignored
  bool IsSymbol(std::string_view symbol) const {
    return kind == TokenKind::kSymbol && text == symbol;
  }
};

// Throws StoreError (kErrorUnsupportedSql) for an unterminated literal or comment, a comment
// opened inside a comment, a stray character, a positional '?' or a system variable (@@name);
// under kPostgresql also for a backslash in a string literal, a letter or '&' right before a
// quote, and '$' in a word.
std::vector<Token> Tokenize(std::string_view sql, LexRules rules = LexRules::kTsql);

}  // namespace dataserver
