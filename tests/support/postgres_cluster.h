// A private PostgreSQL cluster for a test: made by initdb in a scratch folder, started by pg_ctl
// on a free loopback port (as an unprivileged user when the test runs as root), stopped by its
// process id at the latest with the object. Its databases belong to an ordinary role, as a site's
// HRM account should. POSIX only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace test_support {

class PostgresCluster {
 public:
  // The ordinary role that owns every database made here and reaches it over TCP with the
  // password; the superuser only makes the role and the databases.
  static constexpr const char* kUser = "hrm";
  static constexpr const char* kSuperuser = "hrm_admin";

  // True when the PostgreSQL server programs are installed.
  static bool Available();

  // Creates and starts the cluster. Throws std::runtime_error naming the step that failed, with
  // what the program said.
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  uint16_t port() const { return port_; }
  const std::string& password() const { return password_; }

  // Creates a database owned by kUser and loads the SQL file into it as kUser (psql, stopping at
  // the first error).
  void CreateDatabase(const std::string& name, const std::string& sql_file) const;
  // Runs SQL text on a database as kUser; throws with psql's output when it fails.
  void RunSql(const std::string& database, const std::string& sql) const;
  // The ODBC connection string for a database of the cluster, with the given password (by
  // default the right one).
  std::string ConnectionString(const std::string& database,
                               const std::optional<std::string>& password = {}) const;
  // The same as kSuperuser, for showing what a site must not do.
  std::string SuperuserConnectionString(const std::string& database) const;

  // Stops the server (fast shutdown: sessions are ended) and waits, at most 30 seconds, until
  // its process is gone; Start brings it back on the same port.
  void Stop();
  void Start();

 private:
  // The command line run as the cluster's owner.
  std::vector<std::string> AsOwner(std::vector<std::string> argv) const;
  void StartServer();
  void Psql(const std::string& user, const std::string& database,
            const std::vector<std::string>& input) const;

  ScratchFolder folder_{"postgres"};
  std::string bin_;
  std::string password_ = "hrm-Test-pw7";
  uint16_t port_ = 0;
  bool running_ = false;
};

}  // namespace test_support
