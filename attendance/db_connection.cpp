// The connection component over the dataserver client, with its idle watch on a thread of its own.
#include "attendance/db_connection.h"

#include <algorithm>

#include "platform/plain_text.h"

namespace attendance {

DbConnection::DbConnection(std::chrono::milliseconds minute)
    : minute_(minute), idle_watch_([this] { WatchIdle(); }) {}

DbConnection::~DbConnection() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    CloseLocked();
  }
  idle_changed_.notify_all();
  idle_watch_.join();
}

bool DbConnection::Open() {
  std::lock_guard lock(mutex_);
  try {
    OpenLocked();
  } catch (const dataserver::ClientError& e) {
    error_code_ = e.code();
  }
  return client_.IsConnected();
}

void DbConnection::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

bool DbConnection::Connected() const {
  std::lock_guard lock(mutex_);
  return client_.IsConnected();
}

std::int32_t DbConnection::ErrorCode() const {
  std::lock_guard lock(mutex_);
  return error_code_;
}

std::vector<dataserver::ParamInfo> DbConnection::ProcedureParams(const std::string& name) {
  const std::string key = platform::AsciiLower(name);
  {
    std::lock_guard lock(mutex_);
    if (client_.IsConnected()) {
      if (auto found = procedures_.find(key); found != procedures_.end()) return found->second;
    }
  }
  auto params =
      Run([&](dataserver::Client& c) { return c.DescribeProcedure(name); }, CommandKind::kReading);
  std::lock_guard lock(mutex_);
  procedures_[key] = params;
  return params;
}

void DbConnection::OpenLocked() {
  CloseLocked();
  procedures_.clear();  // a new link may meet redefined procedures
  if (RemotePort < 1 || RemotePort > 65535) {
    throw dataserver::ClientError(dataserver::kErrorConnectFailed,
                                  "port " + std::to_string(RemotePort) + " is out of range");
  }
  dataserver::ConnectOptions options;
  options.host = RemoteIP;
  options.port = static_cast<std::uint16_t>(RemotePort);
  options.password = LoginPassword;
  client_.Connect(options);
  error_code_ = 0;
  link_idle_minutes_ = std::max(SmartDCTime, 0);
  Touch();
}

void DbConnection::CloseLocked() {
  client_.Close();
  idle_changed_.notify_all();
}

void DbConnection::Touch() {
  last_use_ = std::chrono::steady_clock::now();
  idle_changed_.notify_all();
}

void DbConnection::Succeeded() {
  error_code_ = 0;
  Touch();
}

void DbConnection::Fail(const dataserver::ClientError& error) {
  error_code_ = error.code();
  if (client_.IsConnected()) Touch();
  throw RemoteDataError(error.code(), error.what());
}

// Closes the link once it has been idle for SmartDCTime minutes, so an idle program does not
// hold one of the server's connections.
void DbConnection::WatchIdle() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!client_.IsConnected() || link_idle_minutes_ == 0) {
      idle_changed_.wait(lock);
      continue;
    }
    // Beyond about two years the steady clock's arithmetic would overflow; the link stays open.
    const auto minutes = std::min<std::int64_t>(link_idle_minutes_, 1'000'000);
    const auto deadline = last_use_ + minutes * minute_;
    if (std::chrono::steady_clock::now() >= deadline) {
      client_.Close();
    } else {
      idle_changed_.wait_until(lock, deadline);
    }
  }
}

}  // namespace attendance
