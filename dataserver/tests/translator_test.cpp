// T-SQL translation: each construct, literals and parameters in literals untouched, refusals.
#include <gtest/gtest.h>

#include "dataserver/store/sql_lexer.h"
#include "dataserver/store/store_error.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Translates with the default dialect, whose expected output here is SQLite. The size check
// doesn't stop the test, but at() throws on an empty script and std::get throws on an EXEC
// statement, so a wrong result fails instead of reading a bad element.
SqlStatement TranslateOne(std::string_view sql) {
  const auto statements = TranslateScript(sql);
  EXPECT_EQ(statements.size(), 1u);
  return std::get<SqlStatement>(statements.at(0));
}

// The same constructs for PostgreSQL: its functions, and one positional marker per use.
TEST(Translator, TranslatesEachConstructForPostgresql) {
  // A `?` carries no number, so params holds one entry per marker, in output order and with the
  // spelling of that use: @Card and :CARD give two entries. In `top :n ... b = :b` the row limit
  // moves to the end, so its marker comes second and params is {"b", "n"}, the reverse of the
  // source order.
  const struct {
    const char* tsql;
    const char* postgresql;
    std::vector<std::string> params;
  } cases[] = {
      {"select top 1 MAC001,MAC012_Name from vTIMMAC "
       "where charindex(CONVERT(char(5),getdate(),108),MAC007)>0 ",
       "select MAC001 , MAC012_Name from vTIMMAC where strpos(MAC007, "
       "substr(to_char(localtimestamp(0), 'HH24:MI:SS'), 1, 5)) > 0 LIMIT 1",
       {}},
      {"SELECT TOP 2 a FROM t WHERE b = @Card OR c = :CARD",
       "SELECT a FROM t WHERE b = ? OR c = ? LIMIT 2",
       {"Card", "CARD"}},
      {"select top :n a from t where b = :b", "select a from t where b = ? LIMIT ?", {"b", "n"}},
      {"select CURRENT_TIMESTAMP, isnull(a, 0)", "select localtimestamp(0) , coalesce(a, 0)", {}},
      {"select ':x' from t where a = :x", "select ':x' from t where a = ?", {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tsql);
    const auto statements = TranslateScript(c.tsql, SqlDialect::kPostgresql);
    // An ASSERT, because statements[0] below is not bounds-checked.
    ASSERT_EQ(statements.size(), 1u);
    const auto& s = std::get<SqlStatement>(statements[0]);
    EXPECT_EQ(s.sql, c.postgresql);
    EXPECT_EQ(s.params, c.params);
  }
}

TEST(Translator, TranslatesEachConstruct) {
  // Texts are compared exactly, so the spacing is part of what is checked: comments and line
  // breaks vanish and the remaining tokens are joined by single spaces. Numbered markers let one
  // parameter serve several uses: @Card and :CARD both become ?1, and params keeps only the first
  // spelling. CHARINDEX takes the sought text first while instr takes it second, so the arguments
  // swap. CONVERT to char(5) with style 108 becomes the first five characters of HH:MM:SS, such as
  // 07:58.
  const struct {
    const char* tsql;
    const char* sqlite;
    std::vector<std::string> params;
  } cases[] = {
      {"Select 1 ", "Select 1", {}},
      {"select top 1 MAC001,MAC002,MAC004,MAC008,MAC009,MAC010,MAC011,MAC012_Name,MAC013,MAC015 "
       "from vTIMMAC where charindex(CONVERT(char(5),getdate(),108),MAC007)>0 ",
       "select MAC001 , MAC002 , MAC004 , MAC008 , MAC009 , MAC010 , MAC011 , MAC012_Name , "
       "MAC013 , MAC015 from vTIMMAC where instr(MAC007, substr(strftime('%H:%M:%S', "
       "datetime('now','localtime')), 1, 5)) > 0 LIMIT 1",
       {}},
      {"Select top 1 MAC004 from TIMMAC where MAC002=:MAC002",
       "Select MAC004 from TIMMAC where MAC002 = ?1 LIMIT 1",
       {"MAC002"}},
      {"Insert into SYSLOG(LOG002,LOG004,LOG005,LOG006,LOG007) "
       "Values(:LOG002,:LOG004,:LOG005,:LOG006,:LOG007)",
       "Insert into SYSLOG ( LOG002 , LOG004 , LOG005 , LOG006 , LOG007 ) Values ( ?1 , ?2 , ?3 , "
       "?4 , ?5 )",
       {"LOG002", "LOG004", "LOG005", "LOG006", "LOG007"}},
      // Any letter case; :name and @name are one parameter.
      {"SELECT TOP 2 a FROM t WHERE b = @Card OR c = :CARD",
       "SELECT a FROM t WHERE b = ?1 OR c = ?1 LIMIT 2",
       {"Card"}},
      {"select distinct top (3) a from t order by a",
       "select distinct a from t order by a LIMIT 3",
       {}},
      {"select top :n a from t", "select a from t LIMIT ?1", {"n"}},
      // TOP in a subquery ends at its closing parenthesis.
      {"select a from t where b in (select top 1 b from u order by b) and c = 1",
       "select a from t where b in ( select b from u order by b LIMIT 1 ) and c = 1",
       {}},
      {"select GetDate()", "select datetime('now','localtime')", {}},
      {"select CURRENT_TIMESTAMP", "select datetime('now','localtime')", {}},
      {"select CHARINDEX('b', 'abc')", "select instr('abc', 'b')", {}},
      {"select isnull(a, 0) from t", "select ifnull(a, 0) from t", {}},
      {"select convert(varchar(8), d, 108) from t",
       "select substr(strftime('%H:%M:%S', d), 1, 8) from t",
       {}},
      {"select [my col], \"x\"\"y\" from [t]", "select \"my col\" , \"x\"\"y\" from \"t\"", {}},
      {"select N'考勤' -- comment\n /* block */", "select '考勤'", {}},
      // Literals are kept byte for byte: nothing inside them is a keyword or parameter.
      {"select 'top 1 :x @y getdate() it''s' , a from t where b = :x",
       "select 'top 1 :x @y getdate() it''s' , a from t where b = ?1",
       {"x"}},
      {"update t set a = 1.5e3 where b <> 2", "update t set a = 1.5e3 where b <> 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tsql);
    const SqlStatement s = TranslateOne(c.tsql);
    EXPECT_EQ(s.sql, c.sqlite);
    EXPECT_EQ(s.params, c.params);
  }
}

TEST(Translator, ExecStatements) {
  // Counterpart of TranslateOne for EXEC, which yields a procedure name and arguments instead of
  // SQL text; std::get throws if the script was translated to an SqlStatement.
  const auto one = [](std::string_view sql) {
    const auto statements = TranslateScript(sql);
    EXPECT_EQ(statements.size(), 1u);
    return std::get<ExecStatement>(statements.at(0));
  };
  EXPECT_EQ(one("Exec AutoCalEmpKQ "), (ExecStatement{"AutoCalEmpKQ", {}}));
  // Each argument lists its name, the parameter it refers to, and its literal value. NULL and :x
  // both hold monostate, so only the middle field tells a literal null from a parameter still to
  // be filled in. The minus sign is folded into the integer, and the doubled quote becomes a
  // single one: 'a''b' is a'b.
  EXPECT_EQ(one("EXECUTE p 1, -2, 'a''b', NULL, :x"),
            (ExecStatement{"p",
                           {{"", std::nullopt, int64_t{1}},
                            {"", std::nullopt, int64_t{-2}},
                            {"", std::nullopt, std::string("a'b")},
                            {"", std::nullopt, std::monostate{}},
                            {"", "x", std::monostate{}}}}));
  // Named arguments: the left side becomes the argument's name without its @, and the right side
  // is again either a literal or a reference, so @b = @v gives name "b" and parameter "v".
  EXPECT_EQ(one("exec p @a = 1, @b = @v"),
            (ExecStatement{"p", {{"a", std::nullopt, int64_t{1}}, {"b", "v", std::monostate{}}}}));
}

TEST(Translator, ScriptsSplitAtTopLevelSemicolons) {
  // The quoted semicolon must not split the first statement, and the trailing one must not add an
  // empty third.
  const auto statements = TranslateScript("update t set a = ';'; select 1;");
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(std::get<SqlStatement>(statements[0]).sql, "update t set a = ';'");
}

TEST(Translator, RefusesWhatItCannotTranslate) {
  // Several of these would change meaning if passed through or half translated. TOP becomes a
  // LIMIT at the end of its select, which clashes with a LIMIT already there and, after a UNION,
  // would limit the whole result. In SQLite `+` adds numbers, so 'a' + b would not join texts.
  // 1e999 is beyond the range of a double.
  const char* cases[] = {
      "select top 10 percent a from t",
      "select top 1 with ties a from t order by a",
      "select top 1 a from t union select b from u",
      "select top 1 a from t limit 5",
      "select top x a from t",
      "select a from t where top = 1",
      "select charindex('a', b, 2) from t",
      "select convert(int, a) from t",
      "select convert(char(5), getdate(), 120)",
      "select getdate(1)",
      "select 'a' + b from t",
      "select a + N'b' from t",
      "select @@identity",
      "select a from t where b = ?",
      "select 'unterminated",
      "select [unterminated",
      "select /* unterminated",
      "select a from t where b = #x",
      "select x'00'",
      "select (a from t",
      "select a) from t",
      "declare @x int",
      "if 1 = 1 select 1",
      "create table x (a int)",
      "exec p @x output",
      "exec p @x = 1 @y = 2",
      "exec",
      "exec saveTIMCDA 1e999",
      "exec p -1e999",
      "select 1abc",
  };
  for (const char* sql : cases) {
    SCOPED_TRACE(sql);
    // A plain try block, unlike EXPECT_THROW, gives access to the exception's code and message.
    // The failure after the call is reached only when the script was accepted; an exception of
    // another type leaves the loop and fails the test.
    try {
      TranslateScript(sql);
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.code(), kErrorUnsupportedSql);
      // The refusal must also carry some explanation, though its wording is left open.
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

}  // namespace
}  // namespace dataserver
