// TTarnwickUpgrade: the upgrade engine. It checks the server's file list against the program
// folder and, on its worker thread, fetches the files that differ.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui_handoff.h"
#include "upgrade/manifest.h"
#include "upgrade/outdated_files.h"
#include "upgrade/signature.h"
#include "upgrade/tcp_link.h"

namespace platform {
class OutputFile;
}

namespace upgrade {

class DigestPipe;
class TTarnwickUpgrade;

// What a run tells its host, on the UI thread, while the worker waits. The host reads
// CurrentIndex, CurrentName and Progress from the engine.
class UpgradeNotifications {
 public:
  virtual ~UpgradeNotifications() = default;
  // Before the file is requested.
  virtual void ShowFileStarted(const TTarnwickUpgrade& engine) = 0;
  // After each received chunk.
  virtual void ShowFileProgress(const TTarnwickUpgrade& engine) = 0;
  // After the file stands complete under its name, before its attributes are set.
  virtual void ShowFileDone(const TTarnwickUpgrade& engine) = 0;
};

struct EngineOptions {
  // The longest wait for a connection or for any progress of a read or write.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  UpgradeNotifications* notifications = nullptr;  // none: a check-only engine
  // Where the notifications run; none: on the worker thread itself.
  platform::UiHandoff* ui = nullptr;
  // The whole of one transfer (the list, or one file) must end within `transfer_base` plus its
  // size at `transfer_rate` bytes per second, so a server that drips bytes is given up as well.
  std::chrono::milliseconds transfer_base = std::chrono::seconds(30);
  int64_t transfer_rate = 16 * 1024;
  // The site's key: the check then takes only a server whose signed manifest names every listed
  // file, and the run replaces files only once each matches it. None: the list alone, as ever.
  std::optional<PublicKey> public_key = std::nullopt;
};

class TTarnwickUpgrade {
 public:
  using FileList = upgrade::FileList;

  // Keeps `folder` (UTF-8; every relative name of the server's list is resolved on it) and reads
  // its LocalVersion; no network traffic.
  TTarnwickUpgrade(const std::string& folder, std::string host, int32_t port,
                   EngineOptions options = {});
  // Waits for a run in progress; on the UI thread it keeps running the run's notifications.
  ~TTarnwickUpgrade();
  TTarnwickUpgrade(const TTarnwickUpgrade&) = delete;
  TTarnwickUpgrade& operator=(const TTarnwickUpgrade&) = delete;

  // Connects, fetches the list and evaluates it; blocks the caller. True when the list was
  // received and evaluated (UpdateCount and Files are then valid); false when the connection or a
  // transfer failed, the server answered with an error, or (with a public key) its manifest was
  // missing, signed otherwise, older than one taken before or at odds with the list (ErrorText
  // says why). Raises
  // UpgradeError for a malformed list or a listed local file that cannot be read.
  bool CheckForUpdates();
  // Runs the update on the worker thread and waits for it; true when Status is then 1. Not on the
  // UI thread: the run hands its notifications to it. One run per engine.
  bool RunUpdate();

  // The last failure was a refusal by the public key's rules (manifest or file at odds with it).
  bool RefusedByKey() const { return refused_by_key_; }
  uint8_t Status() const { return status_; }
  const std::string& ErrorText() const { return error_text_; }
  int32_t UpdateCount() const { return update_count_; }
  const FileList& Files() const { return files_; }
  int32_t UpdateMode() const { return update_mode_; }
  const std::string& ServerVersion() const { return server_version_; }
  const std::string& LocalVersion() const { return local_version_; }
  int32_t CurrentIndex() const { return current_index_; }
  const std::string& CurrentName() const { return current_name_; }
  double Progress() const { return progress_; }

 private:
  struct RunSync;

  void Execute();
  // `argument` goes as it is: bytes of the ANSI code page.
  bool SendCommand(uint8_t command, const std::string& argument);
  // Sends `command` (list or manifest) and reads its reply of a status byte and a block within
  // the transfer's deadline; false with ErrorText set when the transport failed or the length is
  // out of bounds.
  bool RequestBlock(uint8_t command, uint8_t& status, std::string& block);
  // Fetches the manifest, checks its signature and sequence number and keeps it; false with
  // ErrorText set when it is refused.
  bool FetchManifest();
  // Every file line names a file of the manifest with its size, and the manifest no other file.
  bool MatchesManifest(const std::vector<std::string>& lines);
  // The list text in the ANSI code page, as the server sent it.
  void ParseFileList(const std::string& ansi_text);
  void DownloadFiles();
  // Fetches Files[index] into its temporary name and verifies it; false (ErrorText set, the
  // temporary file removed) when the run must stop.
  bool FetchFile(size_t index, DigestPipe& digests);
  // Puts the fetched Files[index] in place of the old file; false (ErrorText set) on failure.
  bool InstallFile(size_t index);
  // Receives the reply's contents into `temp_path`, checking size and digest on the way.
  bool ReceiveFile(const std::string& temp_path, const std::string& target,
                   const TTWFileObject& entry, DigestPipe& digests);
  // Receives `size` bytes into `file` and queues them for the digest; each 16384-byte chunk is
  // written and announced as soon as it is complete. False (ErrorText set) on a failure.
  bool ReceiveContents(platform::OutputFile& file, int32_t size, const std::string& target,
                       DigestPipe& digests);
  // Starts the clock of one transfer; AllowTransfer sets its allowance for `size` bytes.
  void BeginTransfer();
  void AllowTransfer(int64_t size);
  void Notify(void (UpgradeNotifications::*notification)(const TTarnwickUpgrade&));
  void Fail(std::string text);
  std::string TransportText(const TransportError& error, const std::string& otherwise) const;

  const std::string AppPath;
  const std::string VersionFile;
  const std::string sequence_file_;
  const std::string local_version_;
  std::string server_version_;
  int32_t update_mode_ = 0;
  std::string error_text_;
  const std::string server_host_;
  const int32_t server_port_;
  const EngineOptions options_;
  TcpLink client_;
  std::string RequestBuffer;
  std::string send_failure_;  // why the last SendCommand returned false
  std::chrono::steady_clock::time_point transfer_start_;
  std::chrono::milliseconds transfer_allowance_{0};
  uint8_t status_ = 1;
  bool refused_by_key_ = false;
  int32_t update_count_ = 0;
  FileList files_;
  std::optional<Manifest> manifest_;  // kept only when a public key accepted it
  std::unordered_map<std::string, const ManifestFile*> manifest_files_;
  int32_t current_index_ = 0;
  std::string current_name_;
  double progress_ = 0.0;
  std::mutex start_mutex_;  // orders the worker's start against destruction on another thread
  std::shared_ptr<RunSync> run_;
  std::thread worker_;
};

}  // namespace upgrade
