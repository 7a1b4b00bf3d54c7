// Client requests held against the allowed statement shapes and procedures.
#include "dataserver/server/request_allowlist.h"

namespace dataserver {

void CheckAllowed(const StatementShapes& shapes, const Message& request) {
  if (const auto* sql = std::get_if<SqlRequest>(&request)) {
    shapes.CheckStatement(sql->sql);
  } else if (const auto* describe = std::get_if<DescribeProcedure>(&request)) {
    shapes.CheckProcedure(describe->name);
  } else if (const auto* call = std::get_if<CallProcedure>(&request)) {
    shapes.CheckProcedure(call->name);
  }
}

}  // namespace dataserver
