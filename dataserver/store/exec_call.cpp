// EXEC arguments, the row of outputs, and values read as a parameter's declared type.
#include "dataserver/store/exec_call.h"

#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {

// Carries an EXEC statement to a procedure call and back: ExecArguments gives every argument a
// name and a value, OutputsAsRow lays the call's outputs out as one row, and AsParamType fits a
// value to a declared type. The functions keep no state, so a store supplies the declared
// parameters and makes the call itself between the first two.
std::vector<Param> ExecArguments(const ExecStatement& exec, const std::vector<ParamInfo>& declared,
                                 const std::vector<Param>& request) {
  std::vector<Param> args;
  for (size_t i = 0; i < exec.args.size(); ++i) {
    const ExecArgument& a = exec.args[i];
    Param arg;
    if (!a.name.empty()) {
      arg.name = std::string("@").append(a.name);
    } else if (i < declared.size()) {
      // The place counts named arguments too: in "P @a = 1, 5" the 5 takes the name of the second
      // declared parameter.
      arg.name = declared[i].name;
    } else {
      throw StoreError(kErrorParameter, exec.procedure + ": too many arguments");
    }
    if (a.parameter) {
      const Param* found = nullptr;
      for (const Param& p : request) {
        if (SameName(p.name, *a.parameter)) found = &p;
      }
      if (!found) throw StoreError(kErrorParameter, "no value for parameter :" + *a.parameter);
      arg.value = found->value;
    } else {
      arg.value = a.literal;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

ResultSet OutputsAsRow(const std::vector<Param>& outputs) {
  ResultSet rows;
  // Without outputs the set has neither columns nor rows.
  if (outputs.empty()) return rows;
  rows.rows.emplace_back();
  for (const Param& p : outputs) {
    rows.columns.emplace_back(BareName(p.name));
    rows.rows[0].push_back(p.value);
  }
  return rows;
}

std::optional<Value> AsParamType(const Value& v, ParamType type) {
  // A NULL fits every type and is returned as a value, whereas an empty optional means the value
  // does not fit.
  if (IsNull(v)) return v;
  switch (type) {
    case ParamType::kText:
      return ValueToText(v);
    case ParamType::kInteger:
      if (auto i = ValueToInteger(v)) return *i;
      break;
    case ParamType::kDateTime:
      if (std::holds_alternative<DateTime>(v)) return v;
      if (auto t = DateTime::Parse(ValueToText(v))) return *t;
      break;
  }
  return std::nullopt;
}

}  // namespace dataserver
