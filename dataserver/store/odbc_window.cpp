// A window of one client's requests on its ODBC connection: one transaction, a savepoint each.
#include <string>

#include "dataserver/store/odbc_store.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

ErrorReply LinkLost() {
  return ErrorReply{kErrorSql, "the link to the database was lost; the transaction was undone"};
}

}  // namespace

SavepointTexts SavepointsOf(OdbcDialect dialect, const std::string& name) {
  // Each is kept until the transaction ends: letting it go would cost a round trip per call.
  if (dialect == OdbcDialect::kSqlServer) {
    return {"SAVE TRANSACTION " + name, "ROLLBACK TRANSACTION " + name};
  }
  return {"SAVEPOINT " + name, "ROLLBACK TO SAVEPOINT " + name};
}

OdbcSettings WithWindowSettings(OdbcSettings settings) {
  if (settings.dialect == OdbcDialect::kPostgresql) {
    std::string& text = settings.connection_string;
    if (!text.empty() && text.back() != ';') text += ';';
    text += "Protocol=7.4-0;";
  }
  return settings;
}

std::vector<Message> OdbcSession::ServeWindow(std::span<const Message> requests) {
  // A request alone commits by itself, as it always has.
  if (requests.size() < 2) return StoreSession::ServeWindow(requests);
  std::vector<Message> answers(requests.size());
  for (size_t next = 0; next < requests.size();) {
    next = WindowTransaction(requests, answers, next);
  }
  return answers;
}

bool OdbcSession::InSavepoint(const Message& request, const std::string& name, Message& answer,
                              std::optional<ErrorReply>& broken) {
  const SavepointTexts texts = SavepointsOf(settings_.dialect, name);
  try {
    RunOwn(texts.set);
    answer = ServeRequest(*this, request);
    if (!connection_) {
      broken = LinkLost();
      return false;
    }
    if (std::holds_alternative<ErrorReply>(answer)) RunOwn(texts.undo);
  } catch (const StoreError& e) {
    broken = ErrorReply::Of(e.code(), e.what());
    return false;
  }
  return true;
}

size_t OdbcSession::WindowTransaction(std::span<const Message> requests,
                                      std::vector<Message>& answers, size_t first) {
  try {
    Guard([&] { Link().BeginTransaction(); });
  } catch (const StoreError& e) {
    answers[first] = ErrorReply::Of(e.code(), e.what());
    return first + 1;
  }
  in_transaction_ = true;
  std::vector<size_t> held;  // answered, waiting for the COMMIT
  std::optional<ErrorReply> broken;
  size_t i = first;
  for (; i < requests.size(); ++i) {
    std::string name = "w";
    name += std::to_string(i - first);
    if (!InSavepoint(requests[i], name, answers[i], broken)) {
      // The request that met the break keeps its own answer when it has one; the first of a
      // transaction always has, so every transaction moves the window on.
      if (std::holds_alternative<ErrorReply>(answers[i]) || i == first) {
        if (!std::holds_alternative<ErrorReply>(answers[i])) answers[i] = *broken;
        ++i;
      }
      break;
    }
    if (!std::holds_alternative<ErrorReply>(answers[i])) held.push_back(i);
  }
  in_transaction_ = false;
  if (connection_) {
    try {
      Guard([&] { connection_->EndTransaction(!broken); });
    } catch (const StoreError& e) {
      if (!broken) broken = ErrorReply::Of(e.code(), e.what());
    }
  } else if (!broken) {
    broken = LinkLost();
  }
  if (broken) {
    for (size_t k : held) answers[k] = *broken;
  }
  return i;
}

}  // namespace dataserver
