// ServerProcess over the shared child-process starter (POSIX test builds only).
#include <cstdlib>
#include <stdexcept>

#include "dataserver/tests/server_process.h"
#include "tests/support/listening_port.h"

namespace dataserver::testing {
namespace {

// A test's own password settings never reach the program from the test's environment.
test_support::ChildOptions Options(const std::string& log_path, const Environment& env,
                                   int descriptor_limit = 0) {
  test_support::ChildOptions options;
  options.environment = env;
  options.unset = {"DATASERVER_PASSWORD"};
  options.stderr_path = log_path;
  options.descriptor_limit = descriptor_limit;
  return options;
}

// Puts the program's path first, as argv[0], so callers pass only the arguments after it.
std::vector<std::string> Argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DATASERVER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

std::vector<std::string> WithTestShapes(std::vector<std::string> extra) {
  extra.insert(extra.end(), {"--allow-sql", DATASERVER_TEST_SHAPES});
  return extra;
}

int RunDataserver(const std::vector<std::string>& args, const std::string& log_path,
                  const Environment& env) {
  // A run without an exit status becomes -1, which no test expecting 0 can mistake for success.
  return test_support::RunToEnd(Argv(args), Options(log_path, env), std::chrono::seconds(10))
      .status.value_or(-1);
}

ServerProcess::ServerProcess(const std::string& db, const std::string& log_path,
                             const std::string& listen, const std::vector<std::string>& extra,
                             const Environment& env, int descriptor_limit) {
  std::vector<std::string> args = {"serve", "--listen", listen};
  if (!db.empty()) args.insert(args.end(), {"--db", db});
  // The caller's options come last, after the subcommand and the store.
  args.insert(args.end(), extra.begin(), extra.end());
  process_.emplace(Argv(args), Options(log_path, env, descriptor_limit));
  // With a listen port of 0 the system picks the port, so the printed line is the way to learn it.
  // If no usable line comes and this throws, the member process_ is already built and is destroyed
  // with the child it holds.
  port_ = test_support::ListeningPort(
      process_->FirstLine("listening address", std::chrono::seconds(10)), "dataserver");
}

void ServerProcess::Stop() {
  // process_ stays engaged after the stop, so child() can still be asked for the exit status.
  process_->Stop();
}

void ServerProcess::Kill() {
  process_->Kill();
}

}  // namespace dataserver::testing
