// An EXEC statement run as a procedure call, the same way by every store: its arguments named
// after the procedure's parameters, its outputs answered as one row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/messages.h"

namespace dataserver {

// The arguments of `exec` as named parameters of the procedure: one given by position takes
// the name of the declared parameter at its place; one that names a request parameter takes
// its value from `request`. Throws StoreError (kErrorParameter) for too many arguments or a
// request parameter without a value.
std::vector<Param> ExecArguments(const ExecStatement& exec, const std::vector<ParamInfo>& declared,
                                 const std::vector<Param>& request);

// The outputs of a call as the result set of its EXEC: one row with a column per output, named
// without its '@'; no row when there are no outputs.
ResultSet OutputsAsRow(const std::vector<Param>& outputs);

// `v` read as a value of `type`: NULL as it is, a number or date-time also from its text; none
// when it does not read as that type.
std::optional<Value> AsParamType(const Value& v, ParamType type);

}  // namespace dataserver
