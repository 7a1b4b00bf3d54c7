// Test helpers: a demo HRM database (SQLite, or PostgreSQL through ODBC) served by the real
// dataserver program on loopback, a peer
// that logs anyone in and fails every request, and a port nobody listens on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "dataserver/tests/server_process.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/scratch_folder.h"

namespace attendance::testing {

// Where the demo database lives.
enum class DemoStore { kSqlite, kPostgresql };

class DemoServer {
 public:
  // A fresh demo database in a folder of its own (or in a private PostgreSQL cluster);
  // `password` empty serves without one.
  explicit DemoServer(const std::string& password = "", DemoStore store = DemoStore::kSqlite);

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_.root(); }
  void Stop() { process_.reset(); }
  // Ends the server process at once (SIGKILL); may be called from another thread while a
  // download runs against it.
  void Kill() { process_->Kill(); }
  // Starts the server again on the same port, over the same database.
  void Start();
  // The PostgreSQL database goes away under the running server, and comes back.
  void StopDatabase() { cluster_->Stop(); }
  void StartDatabase() { cluster_->Start(); }

 private:
  test_support::ScratchFolder dir_{"attendance-db"};
  std::string password_;
  std::unique_ptr<test_support::PostgresCluster> cluster_;
  std::uint16_t port_ = 0;
  std::unique_ptr<dataserver::testing::ServerProcess> process_;
};

// Accepts connections on loopback, logs every client in and answers every request with the
// error `code`.
class FailingPeer {
 public:
  explicit FailingPeer(std::int32_t code);
  ~FailingPeer();
  std::uint16_t port() const { return port_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A loopback port with no listener.
std::uint16_t FreePort();

}  // namespace attendance::testing
