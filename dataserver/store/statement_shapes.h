// The statements and procedure calls clients may send: the download programs' own, matched by
// the shape of their tokens, and whatever shapes a site adds for programs of its own.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dataserver/store/sql_lexer.h"

namespace dataserver {

// A shape is a statement's tokens with every literal value and :name or @name marker left as a
// hole: a hole matches any literal or marker, and everything else must be the same (words and
// symbols, keywords in any letter case). Safe to read from any thread once filled.
class StatementShapes {
 public:
  // The download programs' statements and procedures, read by `rules`.
  explicit StatementShapes(LexRules rules);

  // Adds one shape; an EXEC shape also admits describing and calling its procedure. Throws
  // StoreError when the text cannot be read.
  void Add(std::string_view sql);
  // Adds one shape per line of the file; blank lines and lines starting with '#' are skipped.
  // Throws std::runtime_error naming the file and line of a shape that cannot be read.
  void AddFile(const std::string& path);

  // Throws StoreError (kErrorSql, "not allowed to clients: ...") unless the text has one of the
  // shapes.
  void CheckStatement(std::string_view sql) const;
  // Throws StoreError (kErrorSql, "not allowed to clients: ...") unless clients may describe and
  // call the procedure.
  void CheckProcedure(std::string_view name) const;

  // Every shape as it was given, and the procedures, for the log and the manual.
  const std::vector<std::string>& Texts() const { return texts_; }
  std::vector<std::string> Procedures() const;

 private:
  std::string Key(const std::vector<Token>& tokens) const;

  LexRules rules_;
  std::vector<std::string> texts_;
  std::unordered_set<std::string> keys_;
  std::unordered_set<std::string> procedures_;  // lower case
};

}  // namespace dataserver
