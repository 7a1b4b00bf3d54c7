// The warning `dataserver check` gives for a privileged account, over a session that answers
// the account question as each database would.
#include "dataserver/store/account_check.h"

#include <gtest/gtest.h>

#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Answers every query with one value (or fails), and keeps the text it was asked.
class AnsweringSession : public StoreSession {
 public:
  explicit AnsweringSession(std::optional<Value> answer) : answer_(std::move(answer)) {}
  ResultSet Query(std::string_view sql, const std::vector<Param>&) override {
    asked = std::string(sql);
    if (!answer_) throw StoreError(kErrorSql, "permission denied");
    ResultSet result;
    result.columns = {""};
    result.rows = {{*answer_}};
    return result;
  }
  int64_t Execute(std::string_view, const std::vector<Param>&) override { return 0; }
  std::vector<ParamInfo> DescribeProcedure(std::string_view) override { return {}; }
  std::vector<Param> CallProcedure(std::string_view, const std::vector<Param>&) override {
    return {};
  }
  std::string asked;

 private:
  std::optional<Value> answer_;
};

TEST(PrivilegedAccountWarning, NamesTheRoleEachDatabaseReports) {
  const struct {
    const char* what;
    OdbcDialect dialect;
    std::optional<Value> answer;
    const char* question;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"SQL Server sysadmin", OdbcDialect::kSqlServer, Value{int64_t{1}},
       "IS_SRVROLEMEMBER('sysadmin')", "a member of sysadmin"},
      {"SQL Server login", OdbcDialect::kSqlServer, Value{int64_t{0}},
       "IS_SRVROLEMEMBER('sysadmin')", nullptr},
      {"SQL Server, unknown role", OdbcDialect::kSqlServer, Value{}, "IS_SRVROLEMEMBER", nullptr},
      {"PostgreSQL superuser", OdbcDialect::kPostgresql, Value{std::string("1")}, "rolsuper",
       "a superuser"},
      {"PostgreSQL ordinary role", OdbcDialect::kPostgresql, Value{std::string("0")}, "rolsuper",
       nullptr},
      {"the question refused", OdbcDialect::kPostgresql, std::nullopt, "rolsuper",
       "cannot tell whether the database account is privileged: permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringSession session(c.answer);
    const auto warning = PrivilegedAccountWarning(session, c.dialect);
    EXPECT_NE(session.asked.find(c.question), std::string::npos) << session.asked;
    if (!c.warning) {
      EXPECT_EQ(warning, std::nullopt) << *warning;
      continue;
    }
    ASSERT_TRUE(warning.has_value());
    EXPECT_NE(warning->find(c.warning), std::string::npos) << *warning;
  }
}

}  // namespace
}  // namespace dataserver
