// Asking the database what its account may do.
#include "dataserver/store/account_check.h"

#include "dataserver/store/store_error.h"
#include "dataserver/wire/value.h"

namespace dataserver {

// Asks one question in the dialect's own SQL and reads the first column of the first row as a
// yes-or-no flag. Nullopt means no sign of privilege was found, which includes an answer without
// rows or columns.
std::optional<std::string> PrivilegedAccountWarning(StoreSession& session, OdbcDialect dialect) {
  const bool postgresql = dialect == OdbcDialect::kPostgresql;
  ResultSet result;
  try {
    result = session.Query(postgresql ? "select rolsuper from pg_roles where rolname = current_user"
                                      : "select IS_SRVROLEMEMBER('sysadmin')",
                           {});
  } catch (const StoreError& e) {
    // A store error becomes a warning of its own, so a failed query is not mistaken for an
    // ordinary account.
    return std::string("warning: cannot tell whether the database account is privileged: ") +
           e.what();
  }
  if (result.rows.empty() || result.rows[0].empty()) return std::nullopt;
  const std::string flag = ValueToText(result.rows[0][0]);
  // The flag is compared as text because a boolean such as rolsuper may arrive as 1, t or true;
  // "0" gives no warning.
  if (flag != "1" && flag != "t" && flag != "true") return std::nullopt;
  return postgresql ? "warning: the database account is a superuser: give the dataserver an "
                      "ordinary role that owns the HRM objects"
                    : "warning: the database account is a member of sysadmin: give the "
                      "dataserver a login that owns or is granted only the HRM objects";
}

}  // namespace dataserver
