// The store interface the server talks to: one session per logged-in client, opened from a store.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/wire/messages.h"

namespace dataserver {

// One client's session on a database. Every method throws StoreError with a protocol error code
// and a message for the client.
class StoreSession {
 public:
  virtual ~StoreSession() = default;
  // Runs one statement with :name parameters bound by name; an EXEC statement runs the
  // procedure.
  virtual ResultSet Query(std::string_view sql, const std::vector<Param>& params) = 0;
  // Runs one statement without result set; returns the rows changed.
  virtual int64_t Execute(std::string_view sql, const std::vector<Param>& params) = 0;
  // The procedure's parameters in call order, named with their '@'.
  virtual std::vector<ParamInfo> DescribeProcedure(std::string_view name) = 0;
  // Runs the procedure as one unit; returns its in/out and out parameters, named with their '@'.
  virtual std::vector<Param> CallProcedure(std::string_view name,
                                           const std::vector<Param>& params) = 0;
  // Runs a window of one client's requests in their order and returns their answers in the same
  // order: each its reply, or the ErrorReply of its own StoreError; a failing request fails
  // alone. A store may commit the window's writes together, but answers only once they are
  // committed. By default each request runs as it would alone.
  virtual std::vector<Message> ServeWindow(std::span<const Message> requests);
};

// One request run on `session`, its StoreError as the ErrorReply.
Message ServeRequest(StoreSession& session, const Message& request);

// The writing requests a store has committed (procedure calls and SQL text that changes data),
// and the commits that held them: each commit is one sync of the disk.
struct CommitCounts {
  uint64_t requests = 0;
  uint64_t commits = 0;
};

// A database the server serves; shared by every connection's thread.
class Store {
 public:
  virtual ~Store() = default;
  // A new session for one client. Throws StoreError when the database cannot be reached.
  virtual std::unique_ptr<StoreSession> OpenSession() const = 0;
  // What the log names as the database served (never a password).
  virtual std::string Describe() const = 0;
  // Counted since the store was opened; all zero where the store does not count them.
  virtual CommitCounts Counts() const { return {}; }
};

}  // namespace dataserver
