// The download programs' surroundings under Wine, over the native-server harness.
#include "tests/support/download_world.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "attendance/dbcon_record.h"
#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "tests/support/child_process.h"

namespace test_support {
namespace fs = std::filesystem;
using platform::win32::Wide;

namespace {

// Sets up a demo database, the server over it and the folders a download program works in, then
// lets a test change rows and read what a download left. The constructor makes the database before
// the server opens it, and the folders before the Write methods and Install put files in them.
// Rows reaches the database file through sqlite3, beside the running server. RegisteredComServer
// stands apart and ties a DLL's registration to its own lifetime.
constexpr char kRegsvr32[] = "C:\\windows\\system32\\regsvr32.exe";

}  // namespace

RegisteredComServer::RegisteredComServer(const std::string& dll) : dll_(dll) {
  // A non-zero exit is not thrown: it leaves registered_ false, and Unregister then has nothing to
  // undo.
  registered_ = RunToEnd({kRegsvr32, "/s", dll_}).status == 0;
}

RegisteredComServer::~RegisteredComServer() {
  try {
    Unregister();
  } catch (const std::exception&) {
    // regsvr32 could not be started; a destructor has nobody left to tell
  }
}

void RegisteredComServer::Unregister() {
  if (registered_) RunToEnd({kRegsvr32, "/s", "/u", dll_});
  // Cleared only after the run, so the destructor does nothing after an explicit call, but tries
  // again if regsvr32 could not be started.
  registered_ = false;
}

std::optional<std::string> DownloadWorld::Dataserver() {
  return NativeProgram("dataserver/dataserver");
}

DownloadWorld::DownloadWorld(const std::string& dataserver, const std::string& tag)
    : folder_(tag), db_(folder_.unix_path() + "/hrm.db") {
  if (RunNativeProgram(dataserver, folder_, {"init-demo", db_}).status != 0) {
    throw std::runtime_error("dataserver init-demo failed");
  }
  Rows("update TIMMAC set MAC007 = ''");
  server_ = std::make_unique<NativeServer>(
      dataserver, folder_,
      NativeServer::Arguments{{"serve", "--db", db_, "--listen", "127.0.0.1:0"}});
  MakeFolders();
}

DownloadWorld::DownloadWorld(const WindowsServer& dataserver, const std::string& tag)
    : folder_(tag), db_(folder_.unix_path() + "/hrm.db") {
  if (RunToEnd({dataserver.program, "init-demo", DatabaseWindowsPath()}).status != 0) {
    throw std::runtime_error("dataserver.exe init-demo failed");
  }
  Rows("update TIMMAC set MAC007 = ''");
  windows_server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      dataserver.program, "serve", "--db", DatabaseWindowsPath(), "--listen", "127.0.0.1:0"});
  const std::string line = windows_server_->FirstLine("dataserver.exe's listening line");
  const std::size_t colon = line.rfind(':');
  if (!line.starts_with("listening on ") || colon == std::string::npos) {
    throw std::runtime_error("dataserver.exe began with: " + line);
  }
  windows_port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
  MakeFolders();
}

// Members are destroyed in reverse order, so server_ goes before folder_, which holds its
// database.
DownloadWorld::~DownloadWorld() = default;

void DownloadWorld::MakeFolders() const {
  fs::create_directories(fs::path(Wide(ProgramFolder() + "Rec")));
  fs::create_directories(fs::path(Wide(TerminalFolder())));
}

std::string DownloadWorld::Install(const std::string& program) const {
  // Only the file name is kept, and an earlier copy of that name is overwritten.
  const std::string copy = ProgramFolder() + fs::path(Wide(program)).filename().string();
  if (!CopyFileW(Wide(program).c_str(), Wide(copy).c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + program);
  }
  return copy;
}

void DownloadWorld::WriteSettings(std::uint16_t port, const Settings& settings) const {
  const std::string& key_text =
      settings.key_text.empty() ? std::string(attendance::DbConKeyText) : settings.key_text;
  const std::string bytes = attendance::WriteDbConRecord({"127.0.0.1", port, settings.password, 0},
                                                         platform::Utf8ToAnsi(key_text));
  std::ofstream(fs::path(Wide(ProgramFolder() + "dbcon.dll")), std::ios::binary) << bytes;
}

void DownloadWorld::WriteTerminal(const std::string& name, const std::string& text) const {
  std::ofstream(fs::path(Wide(TerminalFolder() + "\\" + name)), std::ios::binary) << text;
}

// SQLite takes the time when the statement runs: at 09:59 the schedule becomes
// 07:00,09:59,10:00,10:01. The later minutes keep the device due for a program that starts after
// the minute has turned.
void DownloadWorld::MakeDue(int mac001) {
  Rows(
      "update TIMMAC set MAC007 = '07:00,' || strftime('%H:%M', 'now', 'localtime') || ',' || "
      "strftime('%H:%M', 'now', 'localtime', '+1 minute') || ',' || "
      "strftime('%H:%M', 'now', 'localtime', '+2 minutes') where MAC001 = " +
      std::to_string(mac001));
}

// The .timeout makes sqlite3 wait up to 10 seconds for a lock held by the server instead of
// failing at once.
std::vector<std::vector<std::string>> DownloadWorld::Rows(const std::string& sql) {
  // No value the tests look at holds a '|' or a line end.
  const NativeRun run = RunNativeProgram(
      "/usr/bin/sqlite3", folder_,
      {"-batch", "-noheader", "-separator", "|", "-cmd", ".timeout 10000", db_, sql});
  if (run.status != 0) throw std::runtime_error("sqlite3 failed on: " + sql);
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  // A statement that prints nothing, such as an update, gives no rows.
  for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    rows.emplace_back();
    const std::string row = run.output.substr(start, end - start);
    for (std::size_t from = 0;;) {
      const std::size_t cut = row.find('|', from);
      // Without another '|', cut is npos and substr takes the rest of the row: "7||x" gives "7",
      // "" and "x".
      rows.back().push_back(row.substr(from, cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
  }
  return rows;
}

std::vector<std::pair<std::string, std::string>> DownloadWorld::TextCopies() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(fs::path(Wide(ProgramFolder() + "Rec")))) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Directory order is unspecified; sorting by name lets tests compare the list directly.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace test_support
