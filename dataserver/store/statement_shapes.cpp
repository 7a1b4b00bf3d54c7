// Matching client statements against the allowed token shapes.
#include "dataserver/store/statement_shapes.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "attendance/download_sql.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// The procedures the programs describe and call by name.
constexpr std::string_view kProgramProcedures[] = {"saveTIMCDA", "saveDINCDA", "saveTIMMAC"};

// How much of a refused text the error repeats.
constexpr size_t kQuotedBytes = 120;

// Folds ASCII letters only, whatever the locale: 'E' (69) becomes 'e' (101), and the bytes of
// UTF-8 letters stay as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

[[noreturn]] void NotAllowed(const std::string& what) {
  throw StoreError(kErrorSql, "not allowed to clients: " + what);
}

// The start of a text, cut at a UTF-8 character boundary.
std::string Quoted(std::string_view sql) {
  // A character that would be split is left out whole: with a two-byte character at bytes 119 and
  // 120, `end` steps back from 120 to 119, its first byte, and 119 bytes are quoted.
  size_t end = sql.size();
  if (end > kQuotedBytes) {
    end = kQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(sql[end]) & 0xC0) == 0x80) --end;
  }
  std::string out("\"");
  out.append(sql.substr(0, end)).append(end < sql.size() ? "...\"" : "\"");
  return out;
}

}  // namespace

// The built-in shapes go through Add like a site's own, so an EXEC among them admits its procedure
// too. `rules_` serves both adding and checking; reading the two differently would give keys that
// do not match.
StatementShapes::StatementShapes(LexRules rules) : rules_(rules) {
  namespace sql = attendance::sql;
  for (const std::string& text :
       {std::string(sql::kProbe), std::string(sql::kDueDevice), sql::DueDevices(),
        sql::AllDevices(), std::string(sql::kDeviceMac004), std::string(sql::kInsertSysLog),
        std::string(sql::kRecalculate)}) {
    Add(text);
  }
  for (std::string_view name : kProgramProcedures) procedures_.insert(Lower(name));
}

// The letter before a text keeps the kinds apart, so a quoted identifier does not match the same
// bare word, and it keeps its letter case. The closing zero byte keeps tokens apart: without it
// the words a, b and the single word awb would both give "wawb". `x = 5` and `X = :n` both become
// wx, s=, ? and so match.
std::string StatementShapes::Key(const std::vector<Token>& tokens) const {
  std::string key;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::kString:
      case TokenKind::kNumber:
      case TokenKind::kParameter:
        key += '?';
        break;
      case TokenKind::kWord:
        key.append("w").append(Lower(t.text));
        break;
      case TokenKind::kQuotedIdentifier:
        key.append("q").append(t.text);
        break;
      case TokenKind::kSymbol:
        key.append("s").append(t.text);
        break;
    }
    key += '\0';
  }
  return key;
}

void StatementShapes::Add(std::string_view sql) {
  const std::vector<Token> tokens = Tokenize(sql, rules_);
  // An empty token list has an empty key, which would admit every text without tokens.
  if (tokens.empty()) throw StoreError(kErrorUnsupportedSql, "an empty shape");
  keys_.insert(Key(tokens));
  texts_.emplace_back(sql);
  // The word after EXEC is taken as the procedure's name.
  if ((tokens[0].IsWord("exec") || tokens[0].IsWord("execute")) && tokens.size() > 1) {
    procedures_.insert(Lower(tokens[1].text));
  }
}

void StatementShapes::AddFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the statement shapes file " + path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The file is opened in binary, so a CRLF line still carries its '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      Add(line);
    } catch (const StoreError& e) {
      // `number` counts skipped lines as well, so it is the line an editor shows. Shapes added
      // before the failing line stay in.
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
    }
  }
}

void StatementShapes::CheckStatement(std::string_view sql) const {
  // Checked first, so an oversized text is refused without being split into tokens.
  if (sql.size() > kMaxSqlBytes) NotAllowed("a statement longer than any of the programs'");
  std::vector<Token> tokens;
  try {
    tokens = Tokenize(sql, rules_);
  } catch (const StoreError& e) {
    // A text the lexer cannot read is refused with kErrorSql, in place of the lexer's own code.
    NotAllowed(e.what());
  }
  if (!keys_.contains(Key(tokens))) NotAllowed(Quoted(sql));
}

void StatementShapes::CheckProcedure(std::string_view name) const {
  if (!procedures_.contains(Lower(name))) {
    NotAllowed("the procedure " + Quoted(name.substr(0, kMaxNameBytes)));
  }
}

std::vector<std::string> StatementShapes::Procedures() const {
  // The set has no order of its own; sorting gives the same list each time.
  std::vector<std::string> out(procedures_.begin(), procedures_.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace dataserver
