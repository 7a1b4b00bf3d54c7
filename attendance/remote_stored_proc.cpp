// The stored-procedure component: parameter slots filled by name, sent in the declared order.
#include "attendance/remote_stored_proc.h"

#include <utility>

namespace attendance {

void TRemoteAdoStoredProc::SetProcedureName(const std::string& name) {
  // Slots of the previous procedure go first, so no old value can reach the new one. If the
  // description cannot be read, the name is set but there are no slots, and SetParam then throws.
  params_.clear();
  name_ = name;
  // ProcedureParams returns its own copy, so moving from the entries leaves the connection's
  // cached list intact.
  for (auto& info : connection_.ProcedureParams(name)) params_.push_back({std::move(info), {}});
}

void TRemoteAdoStoredProc::SetParam(std::string_view name, dataserver::Value value) {
  Slot& slot = Find(name);
  if (slot.info.direction == dataserver::ParamDirection::kOut) {
    throw RemoteDataError(0, name_ + ": parameter " + slot.info.name + " is output only");
  }
  slot.value = std::move(value);
}

void TRemoteAdoStoredProc::ExecProc() {
  if (name_.empty()) throw RemoteDataError(0, "no procedure name set");
  std::vector<dataserver::Param> inputs;
  // Walks the slots in declared order, whatever order SetParam was called in. An input that was
  // never set is sent with its default-constructed Value.
  for (const Slot& slot : params_) {
    if (slot.info.direction != dataserver::ParamDirection::kOut) {
      inputs.push_back({slot.info.name, slot.value});
    }
  }
  const auto outputs = connection_.Run(
      [&](dataserver::Client& c) { return c.CallProcedure(name_, inputs); }, CommandKind::kWriting);
  for (const auto& output : outputs) {
    for (Slot& slot : params_) {
      // An in/out slot now holds the returned value. Executing again without setting it anew would
      // send that value as the input.
      if (dataserver::SameName(slot.info.name, output.name)) slot.value = output.value;
    }
  }
}

const dataserver::Value& TRemoteAdoStoredProc::Param(std::string_view name) const {
  return Find(name).value;
}

std::string TRemoteAdoStoredProc::ParamAsString(std::string_view name) const {
  return dataserver::ValueToText(Param(name));
}

TRemoteAdoStoredProc::Slot& TRemoteAdoStoredProc::Find(std::string_view name) {
  // The cast is legal because this overload is entered only on a non-const object, whose slots are
  // not const either.
  return const_cast<Slot&>(std::as_const(*this).Find(name));
}

const TRemoteAdoStoredProc::Slot& TRemoteAdoStoredProc::Find(std::string_view name) const {
  for (const Slot& slot : params_) {
    if (dataserver::SameName(slot.info.name, name)) return slot;
  }
  // Code 0 marks a misuse found on this side, before anything was sent.
  throw RemoteDataError(0, (name_.empty() ? std::string("no procedure") : name_) +
                               " has no parameter " + std::string(name));
}

}  // namespace attendance
