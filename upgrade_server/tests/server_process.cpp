// Test harness: the server as a child process (POSIX spawn) and a timed raw socket peer.
#include "upgrade_server/tests/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

extern char** environ;

namespace upgrade_server::testing {
namespace {

// How long a started server may take to print its first line, and a program run to end.
constexpr auto kFirstLineLimit = std::chrono::seconds(20);
constexpr int kRunLimitSeconds = 60;

// The first line the child writes to `fd`, without its end; what came before the limit if it
// writes none within it (the caller tells the two apart by the line's content).
std::string FirstLine(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kFirstLineLimit;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return line;
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& root,
                             const std::vector<std::string>& extra_args,
                             const std::filesystem::path& log_file) {
  std::vector<std::string> args = {UPGRADE_SERVER_PATH, "serve",    "--root",
                                   root.string(),       "--listen", "127.0.0.1:0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv = Argv(args);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  // The first line is "listening on 127.0.0.1:PORT".
  const std::string line = FirstLine(out[0]);
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("upgrade-server did not report its port within " +
                             std::to_string(kFirstLineLimit.count()) + " s: \"" + line + "\"");
  }
  port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string RunProgram(const std::vector<std::string>& args) {
  // timeout(1) ends a run that hangs; its output then stops short, which the caller sees.
  std::string command = "timeout " + std::to_string(kRunLimitSeconds) + " " + UPGRADE_SERVER_PATH;
  for (const std::string& arg : args) command += " '" + arg + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen");
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

RawPeer::RawPeer(uint16_t port) : socket_(io_) {
  socket_.connect({asio::ip::make_address("127.0.0.1"), port});
}

void RawPeer::Send(const std::string& bytes) {
  asio::write(socket_, asio::buffer(bytes));
}

std::string RawPeer::Read(size_t n, std::chrono::seconds limit) {
  std::string bytes(n, '\0');
  std::error_code result = asio::error::would_block;
  asio::async_read(socket_, asio::buffer(bytes),
                   [&](std::error_code error, size_t) { result = error; });
  io_.restart();
  io_.run_for(limit);
  if (result == asio::error::would_block) {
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
    socket_.cancel();
    io_.restart();
    io_.run();
    return false;
  }
  return got == 0 && (result == asio::error::eof || result == asio::error::connection_reset);
}

std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string ListRequest() {
  return std::string("\0\0\0\1\0", 5);
}

std::string FileRequest(const std::string& name) {
  return BigEndian(static_cast<uint32_t>(name.size() + 1)) + '\x01' + name;
}

}  // namespace upgrade_server::testing
