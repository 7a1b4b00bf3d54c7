// Starting and ending Unix programs from a Windows program under Wine. Wine runs a Unix executable
// named to CreateProcessW as a plain child without a process handle, so ChildProcess cannot watch
// it; a shell started natively leaves its process id and output in files instead.
#include "tests/support/wine_native_server.h"

#include <windows.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/console_text.h"
#include "tests/support/eventually.h"
#include "tests/support/listening_port.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/step.h"

namespace test_support {
namespace fs = std::filesystem;
namespace {

// Tells this test process's folders from those of other runs on the machine: Wine numbers the
// processes of each prefix alike, so the process id alone is shared by runs in other worktrees.
const std::string& RunToken() {
  static const std::string token = [] {
    char text[32];
    std::snprintf(text, sizeof text, "%lu-%08x", GetCurrentProcessId(), std::random_device{}());
    return std::string(text);
  }();
  return token;
}

int Serial() {
  static int serial = 0;
  return ++serial;
}

// Starts /bin/sh -c SCRIPT; returns at once (there is nothing to wait on). The script goes to the
// spool folder of scripts/wine-run.sh, whose runner starts it natively: Wine's own start of a Unix
// program now and then never returns, and nothing can bound that call.
void StartShell(const std::string& script) {
  Step("starting /bin/sh -c " + script);
  const char* spool = std::getenv("HRM_SHELL_SPOOL");
  if (spool == nullptr || *spool == '\0') {
    throw std::runtime_error(
        "no HRM_SHELL_SPOOL to start a Unix program: run under scripts/wine-run.sh");
  }
  const std::string name = std::string(spool) + "/" + RunToken() + "-" + std::to_string(Serial());
  {
    std::ofstream out(fs::path(WinePath(name + ".part")), std::ios::binary);
    out << script << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write the script " + name + ".part");
  }
  // Renamed when whole: the runner takes only "*.sh".
  fs::rename(fs::path(WinePath(name + ".part")), fs::path(WinePath(name + ".sh")));
}

// The bytes of a file named by its Unix path.
std::string ReadUnixFile(const std::string& unix_path) {
  return ScratchFolder::Read(WinePath(unix_path));
}

// A Unix path or argument as one single-quoted shell word (no double quotes: the word also
// travels inside the double-quoted Windows command line).
std::string ShellWord(const std::string& text) {
  if (text.find('"') != std::string::npos) {
    throw std::invalid_argument("a double quote cannot reach the shell: " + text);
  }
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// True while something accepts connections on the loopback port.
bool Listening(uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
  return !error;
}

}  // namespace

std::string WinePath(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::optional<std::string> NativeProgram(const std::string& relative) {
  const char* build = std::getenv("HRM_NATIVE_BUILD");
  if (build == nullptr || *build == '\0') return std::nullopt;
  const std::string program = std::string(build) + "/" + relative;
  if (!fs::is_regular_file(fs::path(WinePath(program)))) return std::nullopt;
  return program;
}

std::optional<std::string> NativeServerProgram() {
  return NativeProgram("upgrade_server/upgrade-server");
}

SharedFolder::SharedFolder(const std::string& tag)
    : unix_path_("/tmp/hrm-e2e-" + RunToken() + "-" + std::to_string(Serial()) + "-" + tag) {
  fs::remove_all(path());
  fs::create_directories(path());
}

SharedFolder::~SharedFolder() {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(path(), ignored)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(path(), ignored);
}

fs::path SharedFolder::Write(const std::string& name, const std::string& bytes) const {
  const fs::path file = (path() / name).make_preferred();
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string SharedFolder::Read(const std::string& name) const {
  return ScratchFolder::Read(platform::PathUtf8((path() / name).make_preferred()));
}

NativeServer::NativeServer(const std::string& program, const SharedFolder& work,
                           const std::string& root_unix, const std::vector<std::string>& args)
    : NativeServer(program, work, [&] {
        Arguments all{{"serve", "--root", root_unix, "--listen", "127.0.0.1:0"}};
        all.items.insert(all.items.end(), args.begin(), args.end());
        return all;
      }()) {}

NativeServer::NativeServer(const std::string& program, const SharedFolder& work,
                           const Arguments& arguments)
    : work_(work) {
  const std::string tag = std::to_string(Serial());
  const std::string pid_file = work.unix_path() + "/server-" + tag + ".pid";
  const std::string port_file = work.unix_path() + "/server-" + tag + ".out";
  const std::string log_file = work.unix_path() + "/server-" + tag + ".log";
  std::string command =
      "echo $$ > " + ShellWord(pid_file) + "; exec timeout 600 " + ShellWord(program);
  for (const std::string& arg : arguments.items) command += " " + ShellWord(arg);
  command += " > " + ShellWord(port_file) + " 2> " + ShellWord(log_file);
  StartShell(command);

  // The first line is "listening on 127.0.0.1:PORT".
  std::string line;
  Eventually(
      [&] {
        line = ReadUnixFile(port_file);
        return line.find('\n') != std::string::npos;
      },
      std::chrono::seconds(20));
  pid_ = ReadUnixFile(pid_file);
  while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == '\r')) pid_.pop_back();
  try {
    port_ = ListeningPort(line.substr(0, line.find('\n')), "the native server");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(e.what() + (" " + ReadUnixFile(log_file)));
  }
}

NativeServer::~NativeServer() {
  if (pid_.empty()) return;
  try {
    StartShell("kill " + pid_);
  } catch (const std::exception&) {
    return;  // timeout(1) ends it after ten minutes at the latest
  }
  // Gone means gone for the next test: nothing answers on its port any more.
  Eventually([this] { return !Listening(port_); }, std::chrono::seconds(10));
}

NativeRun RunNativeProgram(const std::string& program, const SharedFolder& work,
                           const std::vector<std::string>& args) {
  const std::string tag = std::to_string(Serial());
  const std::string status_file = work.unix_path() + "/run-" + tag + ".status";
  const std::string output_file = work.unix_path() + "/run-" + tag + ".out";
  std::string command = "timeout 60 " + ShellWord(program);
  for (const std::string& arg : args) command += " " + ShellWord(arg);
  command += " > " + ShellWord(output_file) + " 2> " +
             ShellWord(work.unix_path() + "/run-" + tag + ".log") + "; echo $? > " +
             ShellWord(status_file + ".part") + "; mv " + ShellWord(status_file + ".part") + " " +
             ShellWord(status_file);
  StartShell(command);
  std::string status;
  if (!Eventually([&] { return !(status = ReadUnixFile(status_file)).empty(); },
                  std::chrono::seconds(90))) {
    throw std::runtime_error(program + " did not end within 90 s");
  }
  return {std::stoi(status), ReadUnixFile(output_file)};
}

}  // namespace test_support
