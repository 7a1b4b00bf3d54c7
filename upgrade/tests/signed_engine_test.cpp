// UpgradeEngine with the site's public key against hostile servers: every way a manifest can be
// missing, foreign, replayed or at odds with the list or the bytes refuses and replaces nothing.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/queued_ui_handoff.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/local_files.h"
#include "upgrade/manifest.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade/tests/raw_peer.h"
#include "upgrade/upgrade_engine.h"

namespace upgrade {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchFolder;
using testing::FileReply;
using testing::Line;
using testing::RawPeer;
using Socket = RawPeer::Socket;

Sha256 Sha256Of(const std::string& bytes) {
  ScratchFolder scratch;
  return *Sha256OfFile(scratch.Write("x", bytes));
}

struct Served {
  std::string name, content;
};

Manifest ManifestOf(uint64_t sequence, const std::vector<Served>& files) {
  Manifest manifest{sequence, "2027-01-04T07:00:00Z", {}};
  for (const Served& file : files) {
    manifest.files.push_back(
        {file.name, static_cast<int64_t>(file.content.size()), Sha256Of(file.content)});
  }
  return manifest;
}

std::string ListOf(const std::vector<Served>& files) {
  std::string list = "1|2027.1\r\n";
  for (const Served& file : files) list += Line(file.name, file.content);
  return list;
}

// Answers the manifest request (when `manifest` is given; else the connection is closed on it,
// as an older server does), then the list, then each file request with the next reply.
RawPeer::Script Hostile(std::optional<std::string> manifest, std::string list,
                        std::vector<std::string> replies) {
  return [=](RawPeer& peer, Socket& socket) {
    const std::string first = peer.ReadRequest(socket);
    if (first[4] == 2) {
      if (!manifest) return;
      RawPeer::SendList(socket, 0, *manifest);
      peer.ReadRequest(socket);
    }
    RawPeer::SendList(socket, 0, list);
    for (const std::string& reply : replies) {
      peer.ReadRequest(socket);
      RawPeer::Send(socket, reply);
    }
    RawPeer::ReadUntilClosed(socket);
  };
}

class SignedEngineTest : public ::testing::Test {
 protected:
  SignedEngineTest() {
    folder_.Write("a.dll", "old a");
    folder_.Write("b.dll", "old b");
    folder_.Write("AppVersion", "2026.9\r\n");
  }

  // Checks and, when the check passes, runs; returns the error text ("" for a run that
  // succeeded).
  std::string CheckAndRun(const RawPeer& peer, std::optional<PublicKey> key) {
    EngineOptions options{10s, nullptr, &ui_};
    options.public_key = key;
    UpgradeEngine engine(folder_.Path(), "127.0.0.1", peer.Port(), options);
    if (!engine.CheckForUpdates()) return engine.ErrorText();
    auto result = std::async(std::launch::async, [&] { return engine.RunUpdate(); });
    while (result.wait_for(0s) != std::future_status::ready) ui_.RunPending(10ms);
    return result.get() ? "" : engine.ErrorText();
  }

  void ExpectOldFiles() {
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.dll")), "old a");
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.dll")), "old b");
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("AppVersion")), "2026.9\r\n");
    EXPECT_FALSE(platform::EntryExists(TempName(folder_.Path("a.dll"))));
    EXPECT_FALSE(platform::EntryExists(TempName(folder_.Path("b.dll"))));
  }

  const KeyPair site_ = GenerateKeyPair();
  const std::vector<Served> files_ = {{"a.dll", "new a"}, {"b.dll", "new b"}};
  ScratchFolder folder_;
  platform::QueuedUiHandoff ui_;
};

TEST_F(SignedEngineTest, SignedRunUpgradesAndKeepsTheSequence) {
  RawPeer peer(Hostile(SignManifest(ManifestOf(7, files_), site_.secret_key), ListOf(files_),
                       {FileReply("new a"), FileReply("new b")}));
  EXPECT_EQ(CheckAndRun(peer, site_.public_key), "");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.dll")), "new a");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.dll")), "new b");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("AppVersion")), "2027.1\r\n");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("ManifestSequence")), "7\r\n");
  // The manifest's request is the command the keyless clients never send.
  EXPECT_EQ(peer.Requests().at(0), std::string("\0\0\0\x01\x02", 5));
}

TEST_F(SignedEngineTest, ClientWithoutAKeyUpgradesFromASigningServerAsBefore) {
  RawPeer peer(Hostile(SignManifest(ManifestOf(7, files_), site_.secret_key), ListOf(files_),
                       {FileReply("new a"), FileReply("new b")}));
  EXPECT_EQ(CheckAndRun(peer, std::nullopt), "");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.dll")), "new b");
  EXPECT_FALSE(platform::EntryExists(folder_.Path("ManifestSequence")));
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], std::string("\0\0\0\x01\0", 5));
}

TEST_F(SignedEngineTest, HostileServersAreRefusedAndReplaceNothing) {
  const KeyPair other = GenerateKeyPair();
  const std::string list = ListOf(files_);
  const std::vector<std::string> replies = {FileReply("new a"), FileReply("new b")};
  // Same size and MD5 as the list says, other bytes than the manifest's.
  const std::vector<Served> tampered = {{"a.dll", "new a"}, {"b.dll", "evil!"}};
  struct Case {
    std::string name;
    std::optional<std::string> manifest;
    std::string list;
    std::vector<std::string> replies;
    std::string error;
  };
  const std::string sha_mismatch = "文件" + folder_.Path("b.dll") + "与签名的文件清单不符!";
  const Case cases[] = {
      {"no manifest", std::nullopt, list, {}, "服务器没有签名的文件清单, 不能升级."},
      {"another key",
       SignManifest(ManifestOf(9, files_), other.secret_key),
       list,
       {},
       "文件清单的签名无效, 不能升级."},
      {"older sequence replayed",
       SignManifest(ManifestOf(4, files_), site_.secret_key),
       list,
       {},
       "文件清单的序号4低于已接受的5, 不能升级."},
      {"bytes differ from the manifest",
       SignManifest(ManifestOf(9, files_), site_.secret_key),
       ListOf(tampered),
       {FileReply("new a"), FileReply("evil!")},
       sha_mismatch},
      {"listed file missing from the manifest",
       SignManifest(ManifestOf(9, {files_[0]}), site_.secret_key), list, replies,
       "文件清单中没有列表的文件: b.dll"},
      {"extra file in the manifest",
       SignManifest(ManifestOf(9, {files_[0], files_[1], {"c.dll", "c"}}), site_.secret_key), list,
       replies, "文件清单中有列表没有的文件: c.dll"},
      {"size other than the list's",
       SignManifest(ManifestOf(9, {files_[0], {"b.dll", "longer b"}}), site_.secret_key), list,
       replies, "文件清单中的大小与列表不符: b.dll"},
      {"unsigned text",
       FormatManifestBody(ManifestOf(9, files_)),
       list,
       {},
       "文件清单无效: no signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("ManifestSequence", "5\r\n");
    RawPeer peer(Hostile(c.manifest, c.list, c.replies));
    EXPECT_EQ(CheckAndRun(peer, site_.public_key), c.error);
    ExpectOldFiles();
    // A manifest of the site's own key is taken as the newest even where the list fails it.
    const bool genuine = c.manifest && c.manifest->find("sequence 9") != std::string::npos &&
                         c.name != "another key" && c.name != "unsigned text";
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("ManifestSequence")), genuine ? "9\r\n" : "5\r\n");
  }
}

}  // namespace
}  // namespace upgrade
