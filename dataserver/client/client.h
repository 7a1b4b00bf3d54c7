// Low-level dataserver client: one TCP link, login, SQL text, procedure descriptions and calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/wire/messages.h"
#include "dataserver/wire/protocol.h"
#include "dataserver/wire/value.h"

namespace dataserver {

// A failed command: the server's error code (ErrorCode) or a client-side one (kErrorNotConnected,
// kErrorConnectFailed, kErrorLinkLost, kErrorTimeout).
class ClientError : public std::runtime_error {
 public:
  ClientError(int32_t code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

struct ConnectOptions {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
  std::string password;  // empty when the server wants none
  // Bound on connecting and logging in, and on each request's round trip.
  std::chrono::milliseconds timeout{30000};
  // The newest wire version to log in with; a server that refuses it is logged in to again with
  // the oldest.
  uint8_t protocol_version = kProtocolVersion;
  // Calls sent ahead of their answers at most (SendCall); the server may allow fewer.
  uint16_t window = kDefaultWindow;
};

// Not thread-safe: one thread uses a client at a time. Every command throws ClientError on
// failure and records its code (last_error_code); a success sets it to 0. A command on a closed
// link fails with kErrorNotConnected; a link that breaks during a command is closed and fails
// with kErrorLinkLost, so IsConnected then reads false.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Closes any open link, connects and logs in. A rejected password fails with
  // kErrorPasswordRejected (10003) and leaves the client closed.
  void Connect(const ConnectOptions& options);
  bool IsConnected() const;
  void Close();

  // SQL text with :name or @name parameters, matched by name (letter case ignored).
  ResultSet Query(std::string_view sql, const std::vector<Param>& params = {});
  // Runs SQL text without a result set; returns the number of rows changed.
  int64_t Execute(std::string_view sql, const std::vector<Param>& params = {});
  // The procedure's parameters in order, names with their '@', with type and direction.
  std::vector<ParamInfo> DescribeProcedure(std::string_view name);
  // Runs the procedure with the input and in/out values given by name; returns the in/out and
  // out parameters' values after execution.
  std::vector<Param> CallProcedure(std::string_view name, const std::vector<Param>& params);

  // Pipelined calls: SendCall sends a procedure call without waiting for its answer, while
  // fewer than window() calls await theirs; ReceiveCall takes the oldest call's answer (its
  // outputs, or its failure as ClientError: a call that failed leaves the others in flight). The
  // other commands may run only while no call is in flight. window() is 1 on a link to a server
  // of the older wire version, which takes one call at a time.
  void SendCall(std::string_view name, const std::vector<Param>& params);
  std::vector<Param> ReceiveCall();
  size_t in_flight() const { return in_flight_; }
  size_t window() const { return window_; }
  // The wire version of the open link.
  uint8_t protocol_version() const { return version_; }

  int32_t last_error_code() const { return last_error_code_; }

 private:
  class Link;
  template <typename Reply>
  Reply Transact(const Message& request);
  template <typename Reply>
  Reply Answer();
  // Follows a failed command: closes the link where the failure ended it, records the code.
  void Failed(const ClientError& e);

  std::unique_ptr<Link> link_;
  int32_t last_error_code_ = 0;
  size_t in_flight_ = 0;
  size_t window_ = 1;
  uint8_t version_ = kOldestProtocolVersion;
};

}  // namespace dataserver
