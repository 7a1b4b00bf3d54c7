// Under Wine: what a download program needs around it — a demo HRM database served by the native
// dataserver, a program folder with dbcon.dll and Rec\, a folder of terminal files for the
// substitute SDK registered with regsvr32 — and the checks on what a download left behind.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/wine_native_server.h"

namespace test_support {

// A COM server DLL registered with regsvr32 for the life of the object.
class RegisteredComServer {
 public:
  explicit RegisteredComServer(const std::string& dll);
  ~RegisteredComServer();
  RegisteredComServer(const RegisteredComServer&) = delete;
  RegisteredComServer& operator=(const RegisteredComServer&) = delete;

  bool registered() const { return registered_; }
  // Removes the registration before the object's end: a control nobody can create.
  void Unregister();

 private:
  std::string dll_;
  bool registered_ = false;
};

class DownloadWorld {
 public:
  // The native dataserver, or none: tests skip without it.
  static std::optional<std::string> Dataserver();

  // A fresh demo database served on a free port; nothing is due in it. The checks read the file
  // with sqlite3 beside the server (it is in WAL mode), so no link of the test's own outlives it.
  DownloadWorld(const std::string& dataserver, const std::string& tag);
  // The same served by a Windows dataserver.exe (a Windows path) under Wine.
  struct WindowsServer {
    std::string program;
  };
  DownloadWorld(const WindowsServer& dataserver, const std::string& tag);
  ~DownloadWorld();

  // The program folder (Windows path ending in '\') and the copy of `program` placed in it.
  std::string ProgramFolder() const { return folder_.windows_path() + "app\\"; }
  std::string Install(const std::string& program) const;
  // What a dbcon.dll says besides the address: the server's password (none unless given) and
  // the key text it is enciphered with (UTF-8; empty: the built-in one).
  struct Settings {
    std::string password;
    std::string key_text;
  };
  // dbcon.dll in the program folder for the server, or for a port nobody serves.
  void WriteSettings(std::uint16_t port, const Settings& settings = {}) const;
  std::uint16_t port() const { return server_ ? server_->port() : windows_port_; }

  // The terminal files' folder (Windows path) for HRM_TERMINAL_FOLDER, and one file in it.
  std::string TerminalFolder() const { return folder_.windows_path() + "terminals"; }
  void WriteTerminal(const std::string& name, const std::string& text) const;

  // The device row's schedule holds the current minute and the next two.
  void MakeDue(int mac001);
  // Rows of a statement run by sqlite3 on the database file, each value as text (UTF-8).
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // Names of the files in Rec\ with their bytes.
  std::vector<std::pair<std::string, std::string>> TextCopies() const;

  // The database file as the programs of either side name it.
  std::string DatabaseUnixPath() const { return db_; }
  std::string DatabaseWindowsPath() const { return WinePath(db_); }

  void StopServer() {
    server_.reset();
    windows_server_.reset();
  }

 private:
  SharedFolder folder_;
  std::string db_;  // Unix path
  void MakeFolders() const;

  std::unique_ptr<NativeServer> server_;
  std::unique_ptr<ChildProcess> windows_server_;
  std::uint16_t windows_port_ = 0;
};

}  // namespace test_support
