// Under Wine: the native (Linux) upgrade-server started from a Windows test program, with test
// folders that both sides reach (a Unix path for the server, its Z: form for Windows code).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Z:\ + the Unix path with backslashes: how Wine's default drive mapping shows a Unix path.
std::string WinePath(const std::string& unix_path);

// A program of the native build (`relative` below it, e.g. "dataserver/dataserver") from
// HRM_NATIVE_BUILD, when that is set and holds it. Tests skip without it: the Windows build cannot
// build the native programs itself.
std::optional<std::string> NativeProgram(const std::string& relative);
// The native upgrade-server.
std::optional<std::string> NativeServerProgram();

// A fresh folder below /tmp, removed with everything in it at the end.
class SharedFolder {
 public:
  explicit SharedFolder(const std::string& tag);
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  const std::string& unix_path() const { return unix_path_; }
  // The folder as Windows code names it, ending in a backslash.
  std::string windows_path() const { return WinePath(unix_path_) + "\\"; }
  std::filesystem::path path() const { return std::filesystem::path(WinePath(unix_path_)); }

  // Writes `bytes` to the relative name (with '/' or '\'), creating its folders; its full path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string unix_path_;
};

// `upgrade-server serve --root ROOT --listen 127.0.0.1:0 ARGS` as a Unix process. Wine starts a
// Unix program without a Windows process handle, so a shell records its process id and the
// server's first line in files of `work`, and a second shell ends it by that id.
class NativeServer {
 public:
  NativeServer(const std::string& program, const SharedFolder& work, const std::string& root_unix,
               const std::vector<std::string>& args = {});
  // Any server that prints "listening on 127.0.0.1:PORT" first: `program ARGUMENTS...`.
  struct Arguments {
    std::vector<std::string> items;
  };
  NativeServer(const std::string& program, const SharedFolder& work, const Arguments& arguments);
  ~NativeServer();
  NativeServer(const NativeServer&) = delete;
  NativeServer& operator=(const NativeServer&) = delete;

  uint16_t port() const { return port_; }

 private:
  const SharedFolder& work_;
  std::string pid_;
  uint16_t port_ = 0;
};

// Runs a Unix program with the arguments to its end (at most a minute); its exit status and its
// standard output (its standard error is kept in a file of `work`).
struct NativeRun {
  int status = -1;
  std::string output;
};
NativeRun RunNativeProgram(const std::string& program, const SharedFolder& work,
                           const std::vector<std::string>& args);

}  // namespace test_support
