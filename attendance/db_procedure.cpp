// The stored-procedure component: parameter slots filled by name, sent in the declared order.
#include "attendance/db_procedure.h"

#include <utility>

namespace attendance {

// Naming a procedure builds one slot for each parameter the server declares, and SetParam then
// fills slots by name. ExecProc sends the slots that take input and writes the returned values
// back into the same slots, where Param reads them. The name must therefore come first, and naming
// a procedure again discards all values. If fetching the list fails, the new name stays with no
// slots.
void DbProcedure::SetProcedureName(const std::string& name) {
  params_.clear();
  name_ = name;
  for (auto& info : connection_.ProcedureParams(name)) params_.push_back({std::move(info), {}});
}

void DbProcedure::SetParam(std::string_view name, dataserver::Value value) {
  Slot& slot = Find(name);
  slot.value = std::move(value);
  slot.set = true;
}

void DbProcedure::ExecProc() {
  if (name_.empty()) throw RemoteDataError(0, "no procedure name set");
  std::vector<dataserver::Param> inputs;
  for (const Slot& slot : params_) {
    if (slot.info.direction != dataserver::ParamDirection::kOut || slot.set) {
      inputs.push_back({slot.info.name, slot.value});
    }
  }
  const auto outputs = connection_.Run(
      [&](dataserver::Client& c) { return c.CallProcedure(name_, inputs); }, CommandKind::kWriting);
  for (const auto& output : outputs) {
    for (Slot& slot : params_) {
      if (dataserver::SameName(slot.info.name, output.name)) slot.value = output.value;
    }
  }
}

const dataserver::Value& DbProcedure::Param(std::string_view name) const {
  return Find(name).value;
}

std::string DbProcedure::ParamAsString(std::string_view name) const {
  return dataserver::ValueToText(Param(name));
}

DbProcedure::Slot& DbProcedure::Find(std::string_view name) {
  return const_cast<Slot&>(std::as_const(*this).Find(name));
}

const DbProcedure::Slot& DbProcedure::Find(std::string_view name) const {
  for (const Slot& slot : params_) {
    if (dataserver::SameName(slot.info.name, name)) return slot;
  }
  // Code 0 marks an error raised here; the connection's own ErrorCode() is unchanged.
  throw RemoteDataError(0, (name_.empty() ? std::string("no procedure") : name_) +
                               " has no parameter " + std::string(name));
}

}  // namespace attendance
