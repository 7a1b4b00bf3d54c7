// A client's requests run on its session, one after another, errors becoming answers.
#include "dataserver/store/store.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {

// Turns one client message into the matching StoreSession call and its result into the reply, with
// want_rows choosing between Query and Execute. A StoreError becomes an ErrorReply, while other
// exceptions pass through to the caller. The default ServeWindow puts each request through this
// function in turn, so one refused request does not keep the later ones from running.
Message ServeRequest(StoreSession& session, const Message& request) {
  try {
    if (const auto* sql = std::get_if<SqlRequest>(&request)) {
      if (sql->want_rows) return session.Query(sql->sql, sql->params);
      return RowsAffected{session.Execute(sql->sql, sql->params)};
    }
    if (const auto* describe = std::get_if<DescribeProcedure>(&request)) {
      return ProcedureParams{session.DescribeProcedure(describe->name)};
    }
    if (const auto* call = std::get_if<CallProcedure>(&request)) {
      return ProcedureOutputs{session.CallProcedure(call->name, call->params)};
    }
    // Reached by a message of another type, which is answered without touching the session.
    return ErrorReply::Of(kErrorProtocol, "unexpected message from a client");
  } catch (const StoreError& e) {
    return ErrorReply::Of(e.code(), e.what());
  }
}

std::vector<Message> StoreSession::ServeWindow(std::span<const Message> requests) {
  std::vector<Message> answers;
  answers.reserve(requests.size());
  for (const Message& request : requests) answers.push_back(ServeRequest(*this, request));
  return answers;
}

}  // namespace dataserver
