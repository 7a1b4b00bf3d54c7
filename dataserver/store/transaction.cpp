// Beginning, committing and rolling back scoped transactions and savepoints.
#include "dataserver/store/transaction.h"

#include <utility>

namespace dataserver {

Transaction::Transaction(Db& db, std::string begin, std::string commit, std::string rollback)
    : db_(db), commit_(std::move(commit)), rollback_(std::move(rollback)) {
  db_.Prepared(begin).Step();
}

Transaction::~Transaction() {
  if (!done_) sqlite3_exec(db_.get(), rollback_.c_str(), nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Prepared(commit_).Step();
  done_ = true;
}

}  // namespace dataserver
