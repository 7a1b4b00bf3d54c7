// What the download programs use in an HRM database, and a check that a database has it.
#pragma once

#include <string>
#include <vector>

#include "dataserver/store/store.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

struct ProcedureSignature {
  std::string name;
  std::vector<ParamInfo> params;  // in call order, names with their '@'
};

// The four procedures with the parameters the programs pass, as the demo database defines them.
const std::vector<ProcedureSignature>& ProgramProcedures();

// One line per object, column or parameter the programs use that `session`'s database lacks
// (or has with another direction); empty when everything is there.
std::vector<std::string> MissingObjects(StoreSession& session);

}  // namespace dataserver
