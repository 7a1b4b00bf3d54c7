// TTarnwickUpgrade: the check on the caller's thread, the run on the worker thread. Each file is
// received into its temporary name and digested while it arrives; only a verified file replaces
// the old one, so a broken transfer never leaves a damaged program behind.
#include "upgrade/upgrade_engine.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <unordered_set>

#include "platform/codepage.h"
#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "platform/output_file.h"
#include "platform/plain_text.h"
#include "upgrade/digest_pipe.h"
#include "upgrade/list_header.h"
#include "upgrade/list_name.h"
#include "upgrade/local_files.h"
#include "upgrade/manifest.h"
#include "upgrade/md5.h"
#include "upgrade/outdated_files.h"
#include "upgrade/signature.h"
#include "upgrade/split_text.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"
#include "upgrade/version_file.h"

namespace upgrade {
namespace {

constexpr uint8_t kListCommand = 0;
constexpr uint8_t kFileCommand = 1;
// Sent only by a client that holds a key; older servers close the connection on it.
constexpr uint8_t kManifestCommand = 2;
constexpr uint8_t kListFollows = 0;
constexpr uint8_t kFileFollows = 1;
constexpr size_t kChunk = 16384;
// A list far beyond any real installation's is a broken reply, not a reason to allocate.
constexpr int32_t kMaxListBytes = 16 << 20;
constexpr size_t kMaxListEntries = 200000;

std::string FileText(const std::string& path, const char* tail) {
  return texts::kFilePrefix + path + tail;
}

}  // namespace

struct TTarnwickUpgrade::RunSync {
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  bool succeeded = false;
};

TTarnwickUpgrade::TTarnwickUpgrade(const std::string& folder, std::string host, int32_t port,
                                   EngineOptions options)
    : AppPath(platform::WithSeparator(folder)),
      VersionFile(AppPath + "AppVersion"),
      sequence_file_(AppPath + "ManifestSequence"),
      local_version_(upgrade::LocalVersion(VersionFile)),
      server_host_(std::move(host)),
      server_port_(port),
      options_(options),
      client_(options.timeout) {}

TTarnwickUpgrade::~TTarnwickUpgrade() {
  std::shared_ptr<RunSync> run;
  {
    std::lock_guard lock(start_mutex_);
    run = run_;
  }
  if (!run) return;
  if (options_.ui && options_.ui->OnUiThread()) {
    // The run may be waiting for this very thread to run a notification.
    const auto finished = [&run] {
      std::lock_guard lock(run->mutex);
      return run->finished;
    };
    while (!finished()) options_.ui->RunPending(std::chrono::milliseconds(10));
  }
  worker_.join();
}

bool TTarnwickUpgrade::CheckForUpdates() {
  if (!client_.Connect(server_host_, server_port_)) {
    std::array<char, 512> text;
    std::snprintf(text.data(), text.size(), texts::kConnectFailed, server_host_.c_str(),
                  static_cast<int>(server_port_));
    error_text_ = text.data();
    return false;
  }
  if (options_.public_key && !FetchManifest()) {
    refused_by_key_ = true;
    return false;
  }
  uint8_t status = 0;
  std::string block;
  if (!RequestBlock(kListCommand, status, block)) return false;
  if (status != kListFollows) {
    error_text_ = platform::AnsiToUtf8(block);
    return false;
  }
  if (manifest_ && !MatchesManifest(SplitLines(block))) {
    refused_by_key_ = true;
    return false;
  }
  ParseFileList(block);
  return true;
}

bool TTarnwickUpgrade::RequestBlock(uint8_t command, uint8_t& status, std::string& block) {
  BeginTransfer();
  if (!SendCommand(command, {})) {
    error_text_ = send_failure_;
    return false;
  }
  try {
    status = client_.ReadByte();
    const int32_t length = client_.ReadInt32();
    if (length < 0 || length > kMaxListBytes) {
      client_.Close();
      error_text_ = texts::kBadReply;
      return false;
    }
    AllowTransfer(length);
    block.resize(static_cast<size_t>(length));
    client_.ReadExact(block.data(), block.size());
  } catch (const TransportError& error) {
    error_text_ = TransportText(error, texts::kNetworkError);
    return false;
  }
  // The block's last byte is a terminator, not text.
  if (!block.empty()) block.pop_back();
  return true;
}

bool TTarnwickUpgrade::FetchManifest() {
  uint8_t status = 0;
  std::string block;
  if (!RequestBlock(kManifestCommand, status, block)) {
    // A server that does not know the request closes the connection on it.
    if (error_text_ == texts::kNetworkError) error_text_ = texts::kNoManifest;
    return false;
  }
  if (status != kListFollows) {
    error_text_ = texts::kNoManifest;
    return false;
  }
  bool bad_signature = false;
  try {
    manifest_ = VerifyManifest(block, *options_.public_key, &bad_signature);
  } catch (const ManifestError& error) {
    error_text_ =
        bad_signature ? texts::kBadSignature : texts::kBadManifest + std::string(error.what());
    return false;
  }
  const uint64_t accepted = AcceptedSequence(sequence_file_);
  if (manifest_->sequence < accepted) {
    std::array<char, 256> text;
    std::snprintf(text.data(), text.size(), texts::kReplayedManifest,
                  static_cast<unsigned long long>(manifest_->sequence),
                  static_cast<unsigned long long>(accepted));
    error_text_ = text.data();
    manifest_.reset();
    return false;
  }
  // Kept at once: a replay of anything older is refused even if this run never starts.
  if (manifest_->sequence > accepted &&
      !SaveAcceptedSequence(sequence_file_, manifest_->sequence)) {
    error_text_ = texts::kSequenceUnsaved + sequence_file_;
    manifest_.reset();
    return false;
  }
  manifest_files_ = FilesByName(*manifest_);
  return true;
}

bool TTarnwickUpgrade::MatchesManifest(const std::vector<std::string>& lines) {
  std::unordered_set<std::string> listed;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitText(lines[i], '|');
    // A malformed line is the list's own error, raised by its evaluation.
    if (fields.size() < 2) continue;
    const auto found = manifest_files_.find(fields[0]);
    if (found == manifest_files_.end()) {
      error_text_ = texts::kNotInManifest + platform::AnsiToUtf8(fields[0]);
      return false;
    }
    if (std::to_string(found->second->size) != fields[1]) {
      error_text_ = texts::kManifestSizeDiffers + platform::AnsiToUtf8(fields[0]);
      return false;
    }
    listed.insert(fields[0]);
  }
  for (const ManifestFile& file : manifest_->files) {
    if (!listed.contains(file.name)) {
      error_text_ = texts::kNotInList + platform::AnsiToUtf8(file.name);
      return false;
    }
  }
  return true;
}

bool TTarnwickUpgrade::RunUpdate() {
  const auto run = std::make_shared<RunSync>();
  {
    std::lock_guard lock(start_mutex_);
    if (run_) return false;  // one run per engine
    run_ = run;
    worker_ = std::thread([this, run] {
      Execute();
      std::lock_guard lock(run->mutex);
      run->succeeded = status_ == 1;
      run->finished = true;
      run->ended.notify_all();
    });
  }
  // Only the shared state is read after the wait: the engine may be gone by then.
  std::unique_lock lock(run->mutex);
  run->ended.wait(lock, [&] { return run->finished; });
  return run->succeeded;
}

void TTarnwickUpgrade::Execute() {
  if (update_count_ <= 0) return;
  status_ = 0;
  try {
    DownloadFiles();
  } catch (const std::exception& error) {
    // A host's notification that raised, or no memory: the run has failed all the same.
    Fail(error.what());
  }
  if (status_ == 1 && update_mode_ == 1) SaveVersion(VersionFile, server_version_);
}

bool TTarnwickUpgrade::SendCommand(uint8_t command, const std::string& argument) {
  RequestBuffer.assign(1, static_cast<char>(command));
  RequestBuffer += argument;
  const auto length = static_cast<uint32_t>(RequestBuffer.size());
  const std::array<uint8_t, 4> head = {
      static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
      static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  try {
    client_.Write(head.data(), head.size(), RequestBuffer.data(), RequestBuffer.size());
    return true;
  } catch (const TransportError& error) {
    send_failure_ = TransportText(error, texts::kNetworkError);
    return false;
  }
}

void TTarnwickUpgrade::ParseFileList(const std::string& ansi_text) {
  const std::vector<std::string> lines = SplitLines(ansi_text);
  const ListHeader header = ReadListHeader(lines);
  if (lines.size() > kMaxListEntries + 1) {
    throw UpgradeError(texts::kBadList + std::string(texts::kTooManyFiles));
  }
  update_mode_ = header.mode;
  server_version_ = platform::AnsiToUtf8(header.version);
  if (update_mode_ == 0 || (update_mode_ == 1 && server_version_ != local_version_)) {
    files_ = OutdatedFiles(lines, AppPath);
  }
  update_count_ = static_cast<int32_t>(files_.size());
}

void TTarnwickUpgrade::DownloadFiles() {
  DigestPipe digests;  // one hashing thread and its buffers serve the whole run
  // A signed run puts files in place only once every one of them matched the manifest, so it
  // replaces all or nothing; an unsigned run replaces each file as it arrives.
  const bool all_first = manifest_.has_value();
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!FetchFile(i, digests)) {
      for (size_t done = 0; all_first && done < i; ++done) {
        platform::RemoveFile(TempName(files_[done].first));
      }
      return;
    }
    if (!all_first && !InstallFile(i)) return;
  }
  for (size_t i = 0; all_first && i < files_.size(); ++i) {
    if (!InstallFile(i)) return;
  }
  status_ = 1;
}

bool TTarnwickUpgrade::FetchFile(size_t index, DigestPipe& digests) {
  const auto& [target, entry] = files_[index];
  const std::string temp = TempName(target);
  current_index_ = static_cast<int32_t>(index);
  current_name_ = entry.FileName;
  progress_ = 0.0;
  // Checked again here: a link may have appeared since the check.
  if (LeavesThroughLink(AppPath, entry.FileName)) {
    Fail(FileText(target, texts::kCreateFailedTail));
    return false;
  }
  PrepareTarget(target);
  Notify(&UpgradeNotifications::ShowFileStarted);
  BeginTransfer();
  AllowTransfer(entry.FileSize);

  bool fetched = false;
  if (!SendCommand(kFileCommand, entry.list_name)) {
    Fail(send_failure_);
  } else {
    fetched = ReceiveFile(temp, target, entry, digests);
  }
  if (!fetched && platform::IsFile(temp)) platform::RemoveFile(temp);
  return fetched;
}

bool TTarnwickUpgrade::InstallFile(size_t index) {
  const auto& [target, entry] = files_[index];
  const std::string temp = TempName(target);
  current_index_ = static_cast<int32_t>(index);
  current_name_ = entry.FileName;
  bool replaced = false;
  if (ReplaceTarget(target) && platform::RenameFile(temp, target)) {
    replaced = true;
    Notify(&UpgradeNotifications::ShowFileDone);
    platform::SetFileAttributeBits(target, static_cast<uint32_t>(entry.Attributes));
  } else {
    Fail(FileText(target, platform::IsDirectory(target) ? texts::kFolderInTheWayTail
                                                        : texts::kCreateFailedTail));
  }
  if (platform::IsFile(temp)) platform::RemoveFile(temp);
  return replaced;
}

bool TTarnwickUpgrade::ReceiveFile(const std::string& temp_path, const std::string& target,
                                   const TTWFileObject& entry, DigestPipe& digests) {
  int32_t size = 0;
  try {
    if (client_.ReadByte() != kFileFollows) {
      // Nothing after the status byte is read: the reply's form beyond it is not fixed.
      Fail(texts::kFileRefused + entry.FileName + "!");
      return false;
    }
    size = client_.ReadInt32();
  } catch (const TransportError& error) {
    Fail(TransportText(error, FileText(target, texts::kTransferBrokenTail)));
    return false;
  }
  // Nothing is reserved for another size than the list announced: a shorter file could never
  // be current and would be fetched again on every run.
  if (size != entry.FileSize) {
    client_.Close();
    Fail(FileText(target, texts::kSizeRefusedTail));
    return false;
  }
  const auto file = platform::OutputFile::Create(temp_path);
  if (!file || !file->Reserve(static_cast<uint64_t>(size))) {
    Fail(FileText(target, texts::kCreateFailedTail));
    return false;
  }
  const bool received = ReceiveContents(*file, size, target, digests);
  // Finished in every case, so nothing of a broken transfer is left for the next file's digest.
  const std::string digest = ToHex(digests.Finish());
  if (!received) return false;
  if (!file->Close()) {
    Fail(FileText(target, texts::kWriteFailedTail));
    return false;
  }
  if (digest != platform::AsciiLower(entry.Digest)) {
    Fail(FileText(target, texts::kDigestMismatchTail));
    return false;
  }
  if (manifest_) {
    const auto listed = manifest_files_.find(entry.list_name);
    const auto sha256 = Sha256OfFile(temp_path);
    if (listed == manifest_files_.end() || !sha256 || *sha256 != listed->second->sha256) {
      Fail(FileText(target, texts::kManifestMismatchTail));
      refused_by_key_ = true;
      return false;
    }
  }
  return true;
}

bool TTarnwickUpgrade::ReceiveContents(platform::OutputFile& file, int32_t size,
                                       const std::string& target, DigestPipe& digests) {
  for (int32_t received = 0; received < size;) {
    const std::span<char> buffer = digests.Buffer();
    const size_t fill = std::min(buffer.size(), static_cast<size_t>(size - received));
    for (size_t arrived = 0, written = 0; written < fill;) {
      try {
        arrived += client_.ReadSome(buffer.data() + arrived, fill - arrived);
      } catch (const TransportError& error) {
        Fail(TransportText(error, FileText(target, texts::kTransferBrokenTail)));
        return false;
      }
      // Buffers start on chunk boundaries, so these are the very chunks of a chunk-wise read.
      const size_t complete = arrived == fill ? fill : arrived - arrived % kChunk;
      // All complete chunks in one write; the window still sees a step per chunk.
      if (complete > written && !file.Write(buffer.data() + written, complete - written)) {
        Fail(FileText(target, texts::kWriteFailedTail));
        return false;
      }
      while (written < complete) {
        const size_t count = std::min(kChunk, complete - written);
        written += count;
        received += static_cast<int32_t>(count);
        progress_ = static_cast<double>(received) / static_cast<double>(size);
        Notify(&UpgradeNotifications::ShowFileProgress);
      }
    }
    digests.Submit(fill);
  }
  return true;
}

void TTarnwickUpgrade::Notify(void (UpgradeNotifications::*notification)(const TTarnwickUpgrade&)) {
  if (!options_.notifications) return;
  const auto call = [&] { (options_.notifications->*notification)(*this); };
  if (options_.ui) {
    options_.ui->Run(call);
  } else {
    call();
  }
}

void TTarnwickUpgrade::Fail(std::string text) {
  status_ = 2;
  error_text_ = std::move(text);
}

void TTarnwickUpgrade::BeginTransfer() {
  transfer_start_ = std::chrono::steady_clock::now();
  AllowTransfer(0);
}

void TTarnwickUpgrade::AllowTransfer(int64_t size) {
  transfer_allowance_ =
      options_.transfer_base + std::chrono::milliseconds(size * 1000 / options_.transfer_rate);
  client_.SetDeadline(transfer_start_ + transfer_allowance_);
}

std::string TTarnwickUpgrade::TransportText(const TransportError& error,
                                            const std::string& otherwise) const {
  const char* format = error.TimedOut()       ? texts::kServerSilent
                       : error.PastDeadline() ? texts::kServerTooSlow
                                              : nullptr;
  if (format == nullptr) return otherwise;
  // The time-out is said rounded up, the allowance (30 s and a fraction) to the nearest second.
  const auto seconds = error.TimedOut()
                           ? (options_.timeout.count() + 999) / 1000
                           : std::max<int64_t>(1, (transfer_allowance_.count() + 500) / 1000);
  std::array<char, 128> text;
  std::snprintf(text.data(), text.size(), format, static_cast<int>(seconds));
  return text.data();
}

}  // namespace upgrade
