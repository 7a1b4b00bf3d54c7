// Test helper: runs the built dataserver program as a real process and ends it by its pid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace dataserver::testing {

using test_support::Environment;

// Runs `dataserver ARGS...` to its end and returns its exit status; its standard error goes to
// `log_path` when one is given. One still running after ten seconds is killed: -1.
int RunDataserver(const std::vector<std::string>& args, const std::string& log_path = "",
                  const Environment& env = {});

// `extra` with the options that let clients send the tests' own statements (looking at and
// arranging the database) besides the programs' own.
std::vector<std::string> WithTestShapes(std::vector<std::string> extra = {});

class ServerProcess {
 public:
  // Starts `dataserver serve --db DB --listen LISTEN EXTRA...` (no --db when DB is empty: EXTRA
  // names the store) with the given environment
  // additions, its standard error going to `log_path`, and waits for the port it prints. A
  // `descriptor_limit` above 0 caps the server's open files (RLIMIT_NOFILE).
  ServerProcess(const std::string& db, const std::string& log_path,
                const std::string& listen = "127.0.0.1:0",
                const std::vector<std::string>& extra = {}, const Environment& env = {},
                int descriptor_limit = 0);

  uint16_t port() const { return port_; }
  // The running program, for its process id, its exit status and a stop within a time.
  test_support::ChildProcess& child() { return *process_; }
  // Ends the server (SIGTERM, then waits for it; SIGKILL when it does not end).
  void Stop();
  // Ends the server at once, as a crash or a power cut would (SIGKILL, then waits for it).
  void Kill();

 private:
  // Ended with the object.
  std::optional<test_support::ChildProcess> process_;
  uint16_t port_ = 0;
};

}  // namespace dataserver::testing
