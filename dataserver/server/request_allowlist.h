// The check every client request passes before it reaches the store.
#pragma once

#include "dataserver/store/statement_shapes.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// Throws StoreError (kErrorSql, "not allowed to clients: ...") for SQL text of another shape and
// for a procedure clients may not describe or call.
void CheckAllowed(const StatementShapes& shapes, const Message& request);

}  // namespace dataserver
