// Stored procedures kept in the database's own catalog tables: name, ordered parameters, body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/store/sqlite_db.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

struct Procedure {
  std::string name;
  std::vector<ParamInfo> params;  // in call order; names with their leading '@'
  // A script of statements over the @parameters, run in one transaction. The outputs are the
  // columns, named after the output parameters, of the row that its last statement selects.
  std::string body;
};

// Creates the catalog tables when missing.
void CreateCatalog(Db& db);

// Adds or replaces a procedure. Throws StoreError when a parameter name is not @name or
// repeated, or the body does not translate, calls EXEC, or uses an undeclared @parameter.
void DefineProcedure(Db& db, const Procedure& procedure);

// The procedure named `name` (letter case ignored), or empty.
std::optional<Procedure> LoadProcedure(Db& db, std::string_view name);

}  // namespace dataserver
