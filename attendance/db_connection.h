// The connection component: one link to the data-access server, opened and closed by the download
// code, reopened by any command issued while it is down, closed by itself after idle minutes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "attendance/remote_data_error.h"
#include "dataserver/client/client.h"

namespace attendance {

// How a command may be repeated when the link turns out to have dropped since the last one.
enum class CommandKind {
  kReading,  // changes nothing on the server: repeated once on a fresh link
  kWriting,  // may have run before the link broke: never repeated, the failure is raised
};

// Not for concurrent use by several threads; its own idle watch runs beside the user's thread.
class DbConnection {
 public:
  // `minute` is the unit of SmartDCTime; tests shorten it so they need not wait whole minutes.
  explicit DbConnection(std::chrono::milliseconds minute = std::chrono::minutes(1));
  ~DbConnection();
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;

  // Read at every open, including the reopening by a command.
  std::string ConnectionName;
  std::string RemoteIP = "127.0.0.1";
  std::int32_t RemotePort = 808;
  std::int32_t SmartDCTime = 0;  // idle minutes before the link closes by itself; 0 never
  std::string LoginPassword;     // UTF-8; empty for a server that wants none

  // Opens the link with the settings above; never throws. The outcome is Connected(), and after
  // a failure ErrorCode() (10003: password rejected).
  bool Open();
  void Close();
  bool Connected() const;
  // The code of the last failed open or command (the server's own code when it answered), 0
  // after a success.
  std::int32_t ErrorCode() const;

  // Runs `command(client)` on the link, opening it first when it is down. A failure raises
  // RemoteDataError and sets ErrorCode().
  template <typename Command>
  auto Run(Command&& command, CommandKind kind)
      -> decltype(command(std::declval<dataserver::Client&>()));

  // The procedure's parameter list, fetched from the server once per open link.
  std::vector<dataserver::ParamInfo> ProcedureParams(const std::string& name);

 private:
  void OpenLocked();  // throws dataserver::ClientError
  void CloseLocked();
  void Touch();
  void Succeeded();
  void WatchIdle();
  [[noreturn]] void Fail(const dataserver::ClientError& error);

  const std::chrono::milliseconds minute_;
  mutable std::mutex mutex_;
  std::condition_variable idle_changed_;
  dataserver::Client client_;
  std::int32_t error_code_ = 0;
  std::int32_t link_idle_minutes_ = 0;  // idle_minutes of the open link
  std::chrono::steady_clock::time_point last_use_;
  std::map<std::string, std::vector<dataserver::ParamInfo>> procedures_;  // lower-case names
  bool stopping_ = false;
  std::thread idle_watch_;
};

template <typename Command>
auto DbConnection::Run(Command&& command, CommandKind kind)
    -> decltype(command(std::declval<dataserver::Client&>())) {
  std::lock_guard lock(mutex_);
  try {
    if (!client_.IsConnected()) OpenLocked();
    try {
      auto result = command(client_);
      Succeeded();
      return result;
    } catch (const dataserver::ClientError& e) {
      if (kind != CommandKind::kReading || e.code() != dataserver::kErrorLinkLost) throw;
    }
    OpenLocked();
    auto result = command(client_);
    Succeeded();
    return result;
  } catch (const dataserver::ClientError& e) {
    Fail(e);
  }
}

}  // namespace attendance
