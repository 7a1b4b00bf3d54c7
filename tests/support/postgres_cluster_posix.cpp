// PostgresCluster over initdb, pg_ctl and psql from Debian's PostgreSQL packages.
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/postgres_cluster.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

// The newest installed server's program folder (Debian keeps them per major version).
std::string ServerBin() {
  std::vector<fs::path> found;
  std::error_code error;
  // With the error code, a missing folder gives an empty loop instead of an exception, and so the
  // empty result that Available reads as not installed.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  }
  if (found.empty()) return "";
  // Versions are compared as numbers, taken from the folder above bin: as text, "9" would sort
  // after "15".
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename()) < std::stoi(b.parent_path().filename());
  });
  return found.back().string();
}

uint16_t FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 here, so bind picks a free port and getsockname writes it back into
  // address.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (s >= 0) close(s);
    throw std::runtime_error("no free loopback port for PostgreSQL");
  }
  // Closed before returning, so that the server can bind the port itself.
  close(s);
  return ntohs(address.sin_port);
}

// PostgreSQL refuses to run as root: the cluster belongs to `nobody` then.
const passwd* Owner() {
  // A null result means that the programs run as the test's own user.
  return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

// Runs one program to its end and turns failure into an exception carrying its output, error
// messages included. On a time-out the status is empty, which also differs from 0.
void Run(const std::string& step, std::vector<std::string> argv, const Environment& env = {}) {
  ChildOptions options;
  options.environment = env;
  options.stderr_to_stdout = true;
  const RunResult result = RunToEnd(std::move(argv), options, std::chrono::seconds(60));
  if (result.status != 0) {
    throw std::runtime_error(step + " failed (" +
                             (result.status ? std::to_string(*result.status) : "time-out") +
                             "): " + result.output);
  }
}

}  // namespace

bool PostgresCluster::Available() {
  return !ServerBin().empty();
}

std::vector<std::string> PostgresCluster::AsOwner(std::vector<std::string> argv) const {
  const passwd* owner = Owner();
  if (!owner) return argv;
  // setpriv changes the user and then becomes the given program, so the exit status and output Run
  // sees are that program's own.
  std::vector<std::string> out = {"setpriv", "--reuid=" + std::to_string(owner->pw_uid),
                                  "--regid=" + std::to_string(owner->pw_gid), "--clear-groups"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

PostgresCluster::PostgresCluster() : bin_(ServerBin()) {
  if (bin_.empty()) throw std::runtime_error("PostgreSQL is not installed (scripts/setup.sh)");
  const std::string password_file = folder_.Write("password", password_ + "\n");
  if (const passwd* owner = Owner()) {
    for (const std::string& path : {folder_.root().string(), password_file}) {
      if (chown(path.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path + " to the cluster's owner");
      }
    }
  }
  Run("initdb", AsOwner({bin_ + "/initdb", "-D", folder_.Path("data"), "-U", kSuperuser,
                         "--pwfile=" + password_file, "--auth-local=trust",
                         "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8"}));
  fs::remove(password_file);
  port_ = FreeLoopbackPort();
  Start();
  // From a file, so the password is on no command line.
  const std::string role = folder_.Write(
      "role.sql", std::string("CREATE ROLE ") + kUser +
                      " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD '" + password_ + "';\n");
  Psql(kSuperuser, "postgres", {"-f", role});
  fs::remove(role);
}

// Stop runs before folder_ is destroyed, while the pid file can still be read. Its exceptions end
// here, since one leaving a destructor would end the test program.
PostgresCluster::~PostgresCluster() {
  try {
    Stop();
  } catch (...) {
  }
}

void PostgresCluster::Start() {
  try {
    StartServer();
  } catch (const std::runtime_error& e) {
    // pg_ctl says little about why a server did not come up; the reason is usually in the log, so
    // it joins the message.
    throw std::runtime_error(std::string(e.what()) + "\nthe server's log:\n" +
                             ScratchFolder::Read(folder_.Path("server.log")));
  }
}

void PostgresCluster::StartServer() {
  // With -w, pg_ctl returns once the server is ready or 30 seconds have passed, which is inside
  // Run's 60, so its own report arrives before Run gives up.
  Run("pg_ctl start",
      AsOwner({bin_ + "/pg_ctl", "start", "-w", "-t", "30", "-D", folder_.Path("data"), "-l",
               folder_.Path("server.log"), "-o",
               // TCP on loopback only: no Unix socket, whose path a deep
               // scratch folder would make too long.
               "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k ''"}));
  running_ = true;
}

void PostgresCluster::Stop() {
  if (!running_) return;
  // Cleared before anything can throw, so the destructor does not repeat a Stop that failed.
  running_ = false;
  const fs::path pid_file = folder_.root() / "data" / "postmaster.pid";
  std::ifstream in(pid_file);
  pid_t pid = 0;
  // The pid file's first line is the server's process id. With no readable id there is nothing to
  // signal.
  if (!(in >> pid) || pid <= 0) return;
  kill(pid, SIGINT);  // fast shutdown
  // Gone when its pid file is: the postmaster may be nobody's child to wait for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::exists(pid_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The loop ends for either of two reasons; a file still present means the deadline passed. The
  // server is then killed, and the test still hears of it through the exception.
  if (fs::exists(pid_file)) {
    kill(pid, SIGKILL);
    throw std::runtime_error("PostgreSQL did not stop within 30 seconds");
  }
}

void PostgresCluster::Psql(const std::string& user, const std::string& database,
                           const std::vector<std::string>& input) const {
  std::vector<std::string> argv = {
      bin_ + "/psql",        "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
      std::to_string(port_), "-U", user, "-d", database};
  argv.insert(argv.end(), input.begin(), input.end());
  Run("psql", argv, {{"PGPASSWORD", password_}});
}

void PostgresCluster::CreateDatabase(const std::string& name, const std::string& sql_file) const {
  Psql(kSuperuser, "postgres", {"-c", "CREATE DATABASE " + name + " OWNER " + kUser});
  Psql(kUser, name, {"-f", sql_file});
}

void PostgresCluster::RunSql(const std::string& database, const std::string& sql) const {
  Psql(kUser, database, {"-c", sql});
}

namespace {

std::string ConnectionStringOf(uint16_t port, const std::string& database, const std::string& user,
                               const std::string& password) {
  return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
         ";Database=" + database + ";Uid=" + user + ";Pwd={" + password + "};";
}

}  // namespace

std::string PostgresCluster::ConnectionString(const std::string& database,
                                              const std::optional<std::string>& password) const {
  return ConnectionStringOf(port_, database, kUser, password.value_or(password_));
}

std::string PostgresCluster::SuperuserConnectionString(const std::string& database) const {
  return ConnectionStringOf(port_, database, kSuperuser, password_);
}

}  // namespace test_support
