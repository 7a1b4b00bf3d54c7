// Test harness: the server as a child process of the test and a timed raw socket peer.
#include "upgrade_server/tests/server_process.h"

#include <stdexcept>

#include "tests/support/listening_port.h"

namespace upgrade_server::testing {
namespace {

// Runs the built program as a child process and talks to it in raw bytes. ServerProcess adds the
// serve arguments, starts the program and learns its port from the line it prints; RunProgram
// shares Argv but waits for the program to end. RawPeer runs its own io_context for a limited time
// per read, so a silent server cannot hang a test. The request builders return plain strings,
// which lets tests send malformed ones too.
std::vector<std::string> Argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {UPGRADE_SERVER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Removes the log of an earlier run, so that a search in it finds only lines of this one; a
// missing file is no error.
test_support::ChildOptions StandardErrorTo(const std::filesystem::path& log_file) {
  std::filesystem::remove(log_file);
  test_support::ChildOptions options;
  options.stderr_path = log_file.string();
  return options;
}

std::vector<std::string> ServeArgs(const std::filesystem::path& root,
                                   const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {"serve", "--root", root.string(), "--listen", "127.0.0.1:0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return args;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& root,
                             const std::vector<std::string>& extra_args,
                             const std::filesystem::path& log_file)
    : process_(Argv(ServeArgs(root, extra_args)), StandardErrorTo(log_file)) {
  // The arguments ask for port 0, so only the printed address tells which port the system chose.
  port_ = test_support::ListeningPort(process_.FirstLine("listening address"), "upgrade-server");
}

std::string RunProgram(const std::vector<std::string>& args) {
  return test_support::RunToEnd(Argv(args)).output;
}

RawPeer::RawPeer(uint16_t port) : socket_(io_) {
  socket_.connect({asio::ip::make_address("127.0.0.1"), port});
}

void RawPeer::Send(const std::string& bytes) {
  // Blocks until all bytes are handed over, and throws on an error.
  asio::write(socket_, asio::buffer(bytes));
}

std::string RawPeer::Read(size_t n, std::chrono::seconds limit) {
  std::string bytes(n, '\0');
  // would_block marks a read whose handler has not run yet; completion replaces it with success or
  // the real error.
  std::error_code result = asio::error::would_block;
  asio::async_read(socket_, asio::buffer(bytes),
                   [&](std::error_code error, size_t) { result = error; });
  // A context that has run out of work stays stopped, and without restart the next run would
  // return at once.
  io_.restart();
  io_.run_for(limit);
  if (result == asio::error::would_block) {
    // The pending handler refers to local variables, so it is cancelled and run to its end before
    // the exception leaves this function.
    socket_.cancel();
    io_.restart();
    io_.run();
    throw std::runtime_error("no reply within the time-out");
  }
  if (result) throw std::runtime_error("read: " + result.message());
  return bytes;
}

bool RawPeer::ClosedByServer(std::chrono::seconds limit) {
  char byte;
  std::error_code result = asio::error::would_block;
  size_t got = 0;
  socket_.async_read_some(asio::buffer(&byte, 1), [&](std::error_code error, size_t n) {
    result = error;
    got = n;
  });
  io_.restart();
  io_.run_for(limit);
  if (result == asio::error::would_block) {
    // As in Read, the handler must finish before byte, result and got go out of scope.
    socket_.cancel();
    io_.restart();
    io_.run();
    return false;
  }
  // A received byte makes this false. A reset counts as closed, since TCP may answer a close with
  // unread data that way.
  return got == 0 && (result == asio::error::eof || result == asio::error::connection_reset);
}

std::string BigEndian(uint32_t value) {
  // The braces list four chars, so zero bytes stay in the string.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string ListRequest() {
  // The explicit length keeps the zero bytes: a body length of 1, then command 0.
  return std::string("\0\0\0\1\0", 5);
}

std::string FileRequest(const std::string& name) {
  // The length counts the command byte too: "abc.txt" has 7 bytes and sends 8.
  return BigEndian(static_cast<uint32_t>(name.size() + 1)) + '\x01' + name;
}

}  // namespace upgrade_server::testing
