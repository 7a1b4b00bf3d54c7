// Token-level T-SQL to SQLite or PostgreSQL translation; refuses what would otherwise change
// meaning.
#include "dataserver/store/tsql_translator.h"

#include <charconv>

#include "dataserver/store/sql_lexer.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

using Tokens = std::vector<Token>;

// Always throws, so a value-returning function may end in this call without a return. With a token
// the message gains its place in the script, as in "GETDATE takes no arguments at offset 7";
// without one it stands alone.
[[noreturn]] void Refuse(const std::string& what, const Token* at = nullptr) {
  throw StoreError(kErrorUnsupportedSql,
                   at ? what + " at offset " + std::to_string(at->offset) : what);
}

// Statements the store runs; anything else (DECLARE, IF, SET @x, CREATE ...) is refused.
bool IsAllowedStart(const Token& t) {
  // Only the first word is checked here. "with" lets common table expressions in, and words
  // further along are judged one by one in Renderer::RenderOne.
  for (const char* word : {"select", "insert", "update", "delete", "with", "values"}) {
    if (t.IsWord(word)) return true;
  }
  return false;
}

// Index of the ')' matching the '(' at `open`, within [open, end).
size_t MatchingParen(const Tokens& t, size_t open, size_t end) {
  // The scan starts on the '(' itself, so depth is 1 after the first step and returns to 0 only at
  // its partner. For ( a ( b ) c ) with open = 0, depth runs 1, 2, 1, 0 and the result is 6.
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    if (t[i].IsSymbol("(")) ++depth;
    if (t[i].IsSymbol(")") && --depth == 0) return i;
  }
  Refuse("unbalanced parentheses", &t[open]);
}

// Token indices, not byte offsets, and half-open: begin == end means an empty range.
struct Range {
  size_t begin, end;
};

// The comma-separated arguments of the call whose '(' is at `open` and ')' at `close`.
std::vector<Range> SplitArguments(const Tokens& t, size_t open, size_t close) {
  std::vector<Range> args;
  size_t start = open + 1;
  int depth = 0;
  for (size_t i = open + 1; i < close; ++i) {
    if (t[i].IsSymbol("(")) ++depth;
    if (t[i].IsSymbol(")")) --depth;
    // Only a comma outside nested parentheses separates arguments. In isnull(f(a, b), 0) the comma
    // inside f is met at depth 1 and stays within the first argument.
    if (depth == 0 && t[i].IsSymbol(",")) {
      args.push_back({start, i});
      start = i + 1;
    }
  }
  // The last argument has no comma after it. For f() nothing was collected and start equals close,
  // so the list stays empty; for f(a,) the condition still adds an empty range, which the loop
  // below refuses.
  if (start < close || !args.empty()) args.push_back({start, close});
  for (const Range& r : args) {
    // Callers may therefore read the token at begin of any returned range without checking for an
    // empty one.
    if (r.begin == r.end) Refuse("empty function argument", &t[open]);
  }
  return args;
}

// "?N". Built by append: GCC 12 warns falsely on "?" + std::string at -O3.
std::string Placeholder(size_t index) {
  return std::string("?").append(std::to_string(index));
}

// Renders one statement by recursion: Render walks a range, RenderOne handles one construct, and
// Select and Convert call Render again for their inner parts. The nested calls all add to the same
// params_, so an instance serves a single statement. It keeps a reference to the tokens, which
// must outlive it.
class Renderer {
 public:
  Renderer(const Tokens& tokens, SqlDialect dialect) : t_(tokens), dialect_(dialect) {}

  SqlStatement Statement(Range r) {
    SqlStatement out;
    // Rendering fills params_, so it has to finish before the names are moved out on the next
    // line.
    out.sql = Render(r);
    out.params = std::move(params_);
    return out;
  }

 private:
  std::string Render(Range r) {
    std::string out;
    // The loop has no increment because RenderOne returns where to continue, which may be many
    // tokens on. Pieces are joined by single spaces, so the script's own spacing is not kept.
    for (size_t i = r.begin; i < r.end;) {
      std::string piece;
      i = RenderOne(i, r.end, piece);
      if (!out.empty()) out += ' ';
      out += piece;
    }
    return out;
  }

  // Renders the construct starting at `i`; returns the index after it.
  size_t RenderOne(size_t i, size_t end, std::string& out) {
    const Token& tok = t_[i];
    // Function names are translated only when '(' follows, so a column that happens to be called
    // isnull passes through as a plain word.
    const bool call = i + 1 < end && t_[i + 1].IsSymbol("(");
    switch (tok.kind) {
      case TokenKind::kString:
      case TokenKind::kNumber:
        out = tok.text;
        return i + 1;
      case TokenKind::kQuotedIdentifier:
        out = QuoteIdentifier(tok.text);
        return i + 1;
      case TokenKind::kParameter:
        out = Parameter(tok.text);
        return i + 1;
      case TokenKind::kSymbol:
        // In SQLite '+' adds numbers, so 'a' + 'b' would quietly give 0 instead of joined text. A
        // text literal on either side is enough to refuse.
        if (tok.IsSymbol("+") && ((i > 0 && t_[i - 1].kind == TokenKind::kString) ||
                                  (i + 1 < end && t_[i + 1].kind == TokenKind::kString))) {
          Refuse("'+' on texts (use || to join texts)", &tok);
        }
        out = tok.text;
        return i + 1;
      case TokenKind::kWord:
        break;
    }
    if (tok.IsWord("select")) return Select(i, end, out);
    // SQLite's own CURRENT_TIMESTAMP is in UTC; replacing it gives the same local time as
    // GETDATE().
    if (tok.IsWord("current_timestamp")) {
      out = Now();
      return i + 1;
    }
    if (call && tok.IsWord("getdate")) {
      const size_t close = MatchingParen(t_, i + 1, end);
      // The '(' is at i + 1, so an empty argument list puts its ')' at exactly i + 2.
      if (close != i + 2) Refuse("GETDATE takes no arguments", &tok);
      out = Now();
      return close + 1;
    }
    if (call && (tok.IsWord("charindex") || tok.IsWord("isnull"))) {
      const size_t close = MatchingParen(t_, i + 1, end);
      const auto args = SplitArguments(t_, i + 1, close);
      // CHARINDEX may take a start position as third argument in T-SQL, which instr and strpos
      // have no place for.
      if (args.size() != 2) Refuse(tok.text + " is supported with two arguments only", &tok);
      // CHARINDEX(needle, haystack) is instr(haystack, needle): both 1-based, 0 when absent.
      // PostgreSQL's strpos(haystack, needle) likewise.
      const bool pg = dialect_ == SqlDialect::kPostgresql;
      out = tok.IsWord("isnull")
                ? (pg ? "coalesce(" : "ifnull(") + Render(args[0]) + ", " + Render(args[1]) + ")"
                : (pg ? "strpos(" : "instr(") + Render(args[1]) + ", " + Render(args[0]) + ")";
      return close + 1;
    }
    if (call && tok.IsWord("convert")) return Convert(i, end, out);
    // A TOP that follows SELECT directly is consumed in Select, so one seen here stands elsewhere,
    // as in "delete top (5) from t". A bracketed [top] is a quoted identifier and never reaches
    // this check.
    for (const char* word : {"top", "exec", "execute", "output", "declare", "identity"}) {
      if (tok.IsWord(word)) Refuse(tok.text + " is not supported here", &tok);
    }
    out = tok.text;
    return i + 1;
  }

  // SELECT [ALL|DISTINCT] [TOP n] ...: TOP n becomes LIMIT n at the end of this SELECT's scope.
  size_t Select(size_t i, size_t end, std::string& out) {
    out = t_[i].text;
    size_t k = i + 1;
    if (k < end && (t_[k].IsWord("distinct") || t_[k].IsWord("all"))) out += " " + t_[k++].text;
    // Without TOP only the leading keywords are consumed; the caller's Render loop carries on with
    // the column list.
    if (k >= end || !t_[k].IsWord("top")) return k;
    const Token& top = t_[k++];
    // Rendered after the rest of the scope, so the markers stay in the order of the text.
    size_t limit_at = k;
    if (k < end && t_[k].IsSymbol("(")) {
      const size_t close = MatchingParen(t_, k, end);
      // The parentheses must hold exactly one token: '(' at k, the count at k + 1, ')' at k + 2.
      // An expression such as TOP (2 + 1) is refused.
      if (close != k + 2) Refuse("TOP takes a number or a parameter", &top);
      limit_at = k + 1;
      k = close + 1;
    } else {
      if (k >= end) Refuse("TOP without a count", &top);
      ++k;
    }
    // PERCENT and WITH TIES make the number of rows depend on the data, which a fixed LIMIT cannot
    // express.
    if (k < end && (t_[k].IsWord("percent") || t_[k].IsWord("with"))) {
      Refuse("TOP ... " + t_[k].text + " is not supported", &t_[k]);
    }
    // The scope ends at the ')' closing the enclosing parenthesis, or at the statement's end.
    size_t scope_end = k;
    int depth = 0;
    for (; scope_end < end; ++scope_end) {
      const Token& s = t_[scope_end];
      if (s.IsSymbol("(")) ++depth;
      // Depth drops below zero only at a ')' opened before this SELECT. It is left unconsumed, so
      // in "(select top 1 a from t) x" the LIMIT lands before that parenthesis.
      if (s.IsSymbol(")") && --depth < 0) break;
      // TOP limits one branch of a UNION, while a trailing LIMIT would cut the whole result. An
      // existing LIMIT or OFFSET would clash with the one appended below. Inside deeper
      // parentheses these words belong to another query and are allowed.
      if (depth == 0 && (s.IsWord("union") || s.IsWord("except") || s.IsWord("intersect") ||
                         s.IsWord("limit") || s.IsWord("offset"))) {
        Refuse("TOP together with " + s.text + " is not supported", &s);
      }
    }
    // For "select top :n a from t where b = :x" this renders "a from t where b = ?" first and the
    // limit second. The PostgreSQL parameters are then x, n, matching the markers from left to
    // right.
    out.append(" ").append(Render({k, scope_end}));
    out.append(" LIMIT ").append(RenderLimit(limit_at, top));
    return scope_end;
  }

  // A count must be digits only, so 1.5 is refused. A parameter goes through Parameter like any
  // other and takes its place in params_ at this moment.
  std::string RenderLimit(size_t k, const Token& top) {
    const Token& n = t_[k];
    if (n.kind == TokenKind::kNumber &&
        n.text.find_first_not_of("0123456789") == std::string::npos) {
      return n.text;
    }
    if (n.kind == TokenKind::kParameter) return Parameter(n.text);
    Refuse("TOP takes a whole number or a parameter", &top);
  }

  // CONVERT(char(n), value, 108): the time of day "hh:mm:ss", cut to n characters.
  size_t Convert(size_t i, size_t end, std::string& out) {
    const size_t close = MatchingParen(t_, i + 1, end);
    const auto args = SplitArguments(t_, i + 1, close);
    const auto refuse = [&] {
      Refuse("CONVERT is supported only as CONVERT(char(n), value, 108)", &t_[i]);
    };
    if (args.size() != 3) refuse();
    const Range type = args[0];
    // SplitArguments refuses empty arguments, so the first token of the type exists.
    const Token& name = t_[type.begin];
    const bool char_type = name.IsWord("char") || name.IsWord("varchar") || name.IsWord("nchar") ||
                           name.IsWord("nvarchar");
    // The type must be exactly four tokens: name, '(', number, ')'. The length is tested before
    // the later tokens are read, which keeps those reads inside the argument.
    if (!char_type || type.end - type.begin != 4 || !t_[type.begin + 1].IsSymbol("(") ||
        t_[type.begin + 2].kind != TokenKind::kNumber || !t_[type.begin + 3].IsSymbol(")")) {
      refuse();
    }
    const Range style = args[2];
    if (style.end - style.begin != 1 || t_[style.begin].text != "108") refuse();
    const std::string& length = t_[type.begin + 2].text;
    // The length is pasted into the SQL text as it stands, so only digits may pass.
    if (length.find_first_not_of("0123456789") != std::string::npos) refuse();
    const std::string time = dialect_ == SqlDialect::kPostgresql
                                 ? "to_char(" + Render(args[1]) + ", 'HH24:MI:SS')"
                                 : "strftime('%H:%M:%S', " + Render(args[1]) + ")";
    // For char(5) at 07:58:13 the inner call gives "07:58:13" and substr keeps "07:58"; its
    // positions count from 1.
    out = "substr(" + time + ", 1, " + length + ")";
    return close + 1;
  }

  // A double quote inside the name is doubled so it cannot end the identifier early: a"b becomes
  // "a""b".
  static std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
      out += c;
      if (c == '"') out += '"';
    }
    return out + "\"";
  }

  // The local date-time now, to the second.
  std::string Now() const {
    return dialect_ == SqlDialect::kPostgresql ? "localtimestamp(0)"
                                               : "datetime('now','localtime')";
  }

  // The marker for the request parameter `name`: ?N for SQLite, a positional ? for ODBC.
  std::string Parameter(const std::string& name) {
    // ODBC markers have no number, so each use needs its own entry. For "a = :x or b = :x" the
    // list is x, x here, while SQLite writes ?1 twice and lists x once.
    if (dialect_ == SqlDialect::kPostgresql) {
      params_.push_back(name);
      return "?";
    }
    return Placeholder(ParameterIndex(name));
  }

  // Finds the name by SameName or appends it. The result counts from 1, as ?N does; after
  // appending, the new size is the new entry's number.
  size_t ParameterIndex(const std::string& name) {
    for (size_t i = 0; i < params_.size(); ++i) {
      if (SameName(params_[i], name)) return i + 1;
    }
    params_.push_back(name);
    return params_.size();
  }

  const Tokens& t_;
  SqlDialect dialect_;
  std::vector<std::string> params_;
};

Value LiteralValue(const Token& t, bool negative) {
  if (t.kind == TokenKind::kString) {
    std::string text;
    // Skips the enclosing quotes. A quote within a literal is written twice, so after copying one
    // the loop jumps over its twin: 'it''s' gives it's.
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
      text += t.text[i];
      if (t.text[i] == '\'') ++i;
    }
    // A minus before a text falls through to the refusal at the end, as does a minus before NULL.
    if (!negative) return text;
  }
  if (t.kind == TokenKind::kNumber) {
    const std::string text = negative ? std::string("-").append(t.text) : t.text;
    // Whole numbers are tried first, so 5 becomes an integer value and only numbers such as 5.5 go
    // on to double.
    if (const auto i = ValueToInteger(Value{text})) return *i;
    // A literal beyond double's range is refused, not thrown out of the request handler.
    double value = 0;
    // from_chars reports failure through its result and ignores the locale. The end pointer must
    // reach the last character, or a partly read number would be accepted.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
      Refuse("number out of range: " + text, &t);
    return value;
  }
  if (t.IsWord("null") && !negative) return std::monostate{};
  Refuse("EXEC arguments must be literals or parameters", &t);
}

// EXEC[UTE] name [[@param =] value [, ...]]
ExecStatement Exec(const Tokens& t, Range r) {
  // The range starts at the EXEC word itself, so the name is expected one token later.
  size_t i = r.begin + 1;
  if (i >= r.end || (t[i].kind != TokenKind::kWord && t[i].kind != TokenKind::kQuotedIdentifier)) {
    Refuse("EXEC without a procedure name", &t[r.begin]);
  }
  ExecStatement exec{t[i++].text, {}};
  while (i < r.end) {
    ExecArgument arg;
    // A parameter token has two roles: followed by '=' it names the procedure's parameter,
    // otherwise it is the value itself. In "exec p 1, @b = -2" the first argument has no name, and
    // the second has the name b and the literal -2.
    if (t[i].kind == TokenKind::kParameter && i + 1 < r.end && t[i + 1].IsSymbol("=")) {
      arg.name = t[i].text;
      i += 2;
    }
    if (i >= r.end) Refuse("EXEC argument without a value", &t[r.begin]);
    const bool negative = t[i].IsSymbol("-");
    // Steps over the minus, so t[i] is the value from here on.
    if (negative && ++i >= r.end) Refuse("EXEC argument without a value", &t[r.begin]);
    // A negated parameter goes to LiteralValue, which refuses it because it is neither a number
    // nor a text.
    if (t[i].kind == TokenKind::kParameter && !negative) {
      arg.parameter = t[i].text;
    } else {
      arg.literal = LiteralValue(t[i], negative);
    }
    exec.args.push_back(std::move(arg));
    if (++i < r.end) {
      if (t[i].IsWord("output") || t[i].IsWord("out")) {
        Refuse("OUTPUT arguments are not supported; call the procedure instead", &t[i]);
      }
      // A comma must follow, and a value after it, so "exec p 1," is refused too. A second
      // increment happens only when the comma was there, leaving i on the next argument.
      if (!t[i].IsSymbol(",") || ++i >= r.end) Refuse("malformed EXEC arguments", &t[i - 1]);
    }
  }
  return exec;
}

}  // namespace

std::vector<Statement> TranslateScript(std::string_view sql, SqlDialect dialect) {
  const Tokens tokens =
      Tokenize(sql, dialect == SqlDialect::kPostgresql ? LexRules::kPostgresql : LexRules::kTsql);
  std::vector<Statement> out;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= tokens.size(); ++i) {
    if (i < tokens.size()) {
      if (tokens[i].IsSymbol("(")) ++depth;
      if (tokens[i].IsSymbol(")") && --depth < 0) Refuse("unbalanced parentheses", &tokens[i]);
      if (!(depth == 0 && tokens[i].IsSymbol(";"))) continue;
    } else if (depth != 0) {
      Refuse("unbalanced parentheses");
    }
    const Range r{start, i};
    start = i + 1;
    if (r.begin == r.end) continue;
    const Token& first = tokens[r.begin];
    if (first.IsWord("exec") || first.IsWord("execute")) {
      out.push_back(Exec(tokens, r));
    } else if (IsAllowedStart(first)) {
      out.push_back(Renderer(tokens, dialect).Statement(r));
    } else {
      Refuse("statement '" + first.text + "' is not supported", &first);
    }
  }
  return out;
}

}  // namespace dataserver
