// Which client texts have an allowed shape, how each dialect's lexer reads them, and the shapes
// files a site adds.
#include "dataserver/store/statement_shapes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "attendance/download_sql.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

// Checks which statement and procedure names StatementShapes lets clients send. A table of texts
// runs through one parameterized test, each under the lexer rules of its dialect, and must either
// pass or fail with the client-facing error. The separate tests then cover what changes the set,
// shapes added as text or from a file, and the bound on a text's length.
struct ShapeCase {
  const char* name;
  LexRules rules;
  std::string sql;
  bool allowed;
};

const ShapeCase kShapeCases[] = {
    {"ProbeAsSent", LexRules::kTsql, "Select 1 ", true},
    {"ProbeInOtherCaseAndSpacing", LexRules::kTsql, "SELECT\n1", true},
    {"DueSelectAsSent", LexRules::kTsql, std::string(attendance::sql::kDueDevice), true},
    {"DueSelectWithoutTop", LexRules::kPostgresql, attendance::sql::DueDevices(), true},
    {"LookupWithAMarker", LexRules::kTsql, std::string(attendance::sql::kDeviceMac004), true},
    {"LookupWithALiteralInTheHole", LexRules::kTsql,
     "Select top 1 MAC004 from TIMMAC where MAC002='3'", true},
    {"LookupWithADoubledQuoteInTheHole", LexRules::kPostgresql,
     "Select top 1 MAC004 from TIMMAC where MAC002='it''s'", true},
    {"SysLogInsert", LexRules::kPostgresql, std::string(attendance::sql::kInsertSysLog), true},
    {"Recalculation", LexRules::kTsql, std::string(attendance::sql::kRecalculate), true},
    {"LookupWithACommentAdded", LexRules::kTsql,
     "Select top 1 MAC004 from TIMMAC where MAC002=:MAC002 -- any words", true},
    {"LookupOfAnotherColumn", LexRules::kTsql, "Select top 1 MAC013 from TIMMAC where MAC002=:x",
     false},
    {"LookupWithAnExpressionInTheHole", LexRules::kTsql,
     "Select top 1 MAC004 from TIMMAC where MAC002=1+1", false},
    {"LookupWithAFunctionInTheHole", LexRules::kTsql,
     "Select top 1 MAC004 from TIMMAC where MAC002=readfile('x')", false},
    {"SecondStatementAfterTheProbe", LexRules::kTsql, "Select 1 ; delete from TIMCDA", false},
    {"ProbeOfAFunction", LexRules::kTsql, "Select printf('%.*c',2147483647,'x')", false},
    {"RecalculationWithArguments", LexRules::kTsql, "Exec AutoCalEmpKQ 1", false},
    {"AnotherProcedure", LexRules::kTsql, "Exec sp_configure", false},
    {"CommentInsideAComment", LexRules::kTsql, "Select 1 /* /* */ ; drop table x -- */", false},
    {"BackslashUnderTsql", LexRules::kTsql, "Select top 1 MAC004 from TIMMAC where MAC002='\\'",
     true},
    {"BackslashUnderPostgresql", LexRules::kPostgresql,
     "Select top 1 MAC004 from TIMMAC where MAC002='\\'", false},
    {"EscapeString", LexRules::kPostgresql, "Select top 1 MAC004 from TIMMAC where MAC002=E'x'",
     false},
    {"DollarQuote", LexRules::kPostgresql, "Select top 1 MAC004 from TIMMAC where MAC002=$$x$$",
     false},
    {"DollarInAWord", LexRules::kPostgresql, "Select top 1 MAC004 from TIMMAC where MAC002=a$b$",
     false},
    {"UnicodeEscapedString", LexRules::kPostgresql,
     "Select top 1 MAC004 from TIMMAC where MAC002=U&'x'", false},
};

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Builds the shapes afresh for the case's dialect, with nothing added, so only the built-in ones
// can match.
TEST_P(ShapeTest, OnlyTheProgramsShapesPass) {
  const ShapeCase& c = GetParam();
  const StatementShapes shapes(c.rules);
  if (c.allowed) {
    EXPECT_NO_THROW(shapes.CheckStatement(c.sql));
    return;
  }
  try {
    shapes.CheckStatement(c.sql);
    ADD_FAILURE() << "allowed";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.code(), kErrorSql);
    // rfind from position 0 can match only at the start, so this tests that the message begins
    // with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("not allowed to clients: ", 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ShapeTest, ::testing::ValuesIn(kShapeCases),
                         test_support::CaseName());

// Procedure names match without regard to case. One added exec shape opens two ways in: the call
// by name, checked by CheckProcedure, and the statement text, checked by CheckStatement, where 'x'
// fills the hole that :a marks. Both are refused for other procedures.
TEST(StatementShapes, OnlyTheProgramsProceduresAndThoseOfAddedExecShapes) {
  StatementShapes shapes(LexRules::kTsql);
  for (const char* name :
       {"saveTIMCDA", "SAVETIMCDA", "saveDINCDA", "saveTIMMAC", "AutoCalEmpKQ"}) {
    EXPECT_NO_THROW(shapes.CheckProcedure(name)) << name;
  }
  EXPECT_THROW(shapes.CheckProcedure("sp_configure"), StoreError);
  // Refused here so that the passes after Add are known to come from the added shape.
  EXPECT_THROW(shapes.CheckStatement("exec myproc :a"), StoreError);
  shapes.Add("exec myproc :a");
  EXPECT_NO_THROW(shapes.CheckProcedure("MyProc"));
  EXPECT_NO_THROW(shapes.CheckStatement("EXEC myproc 'x'"));
}

TEST(StatementShapes, FileAddsOneShapePerLineAndNamesTheLineItCannotRead) {
  const test_support::ScratchFolder dir("shapes");
  // Five lines that give two shapes: the comments, one of them indented, and the empty line add
  // nothing. Some lines end in CRLF, and the carriage return must not become part of a shape.
  const std::string good = dir.Write("good.sql",
                                     "# our report program\r\n"
                                     "\n"
                                     "select count(*) from TIMCDA where CDA005 = :card\r\n"
                                     "   # indented note\n"
                                     "select EmpName from EMPLOYEE\n");
  StatementShapes shapes(LexRules::kTsql);
  // Counted first, so the check below holds however many shapes are built in.
  const size_t programs = shapes.Texts().size();
  shapes.AddFile(good);
  EXPECT_EQ(shapes.Texts().size(), programs + 2);
  EXPECT_NO_THROW(shapes.CheckStatement("select count(*) from TIMCDA where CDA005 = '12'"));
  EXPECT_NO_THROW(shapes.CheckStatement("select EmpName from EMPLOYEE"));

  const std::string bad = dir.Write("bad.sql", "select 1\nselect 'open\n");
  try {
    StatementShapes(LexRules::kTsql).AddFile(bad);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("bad.sql:2: unterminated literal"), std::string::npos)
        << e.what();
  }
  // A file that cannot be opened is an error too, rather than a file with no shapes.
  EXPECT_THROW(StatementShapes(LexRules::kTsql).AddFile(dir.Path("missing.sql")),
               std::runtime_error);
}

TEST(StatementShapes, OverlongTextsAreRefusedBeforeTheyAreRead) {
  const StatementShapes shapes(LexRules::kTsql);
  // The digits alone fill kMaxSqlBytes, and the 22 characters around them put the text over the
  // bound whatever its value.
  const std::string in_list = "select 1 where 1 in (" + std::string(kMaxSqlBytes, '1') + ")";
  EXPECT_THROW(shapes.CheckStatement(in_list), StoreError);
}

}  // namespace
}  // namespace dataserver
