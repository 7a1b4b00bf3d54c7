// Whether the account a store reaches its database with may do more than the programs need.
#pragma once

#include <optional>
#include <string>

#include "dataserver/store/odbc_store.h"
#include "dataserver/store/store.h"

namespace dataserver {

// A warning for `dataserver check` when the session's account is a PostgreSQL superuser or a
// SQL Server sysadmin: such an account reaches files and programs of the database's host.
std::optional<std::string> PrivilegedAccountWarning(StoreSession& session, OdbcDialect dialect);

}  // namespace dataserver
