// TTarnwickUpgrade with the site's public key against hostile servers: every way a manifest can be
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
#include "upgrade/tests/signed_peer.h"
#include "upgrade/upgrade_engine.h"

namespace upgrade {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchFolder;
using testing::FileReply;
using testing::Hostile;
using testing::Line;
using testing::ListOf;
using testing::ManifestOf;
using testing::RawPeer;
using testing::Served;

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
    TTarnwickUpgrade engine(folder_.Path(), "127.0.0.1", peer.Port(), options);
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
  for (const testing::HostileCase& c : testing::HostileCases(site_)) {
    SCOPED_TRACE(c.name);
    folder_.Write("ManifestSequence", "5\r\n");
    RawPeer peer(Hostile(c.manifest, c.list, c.replies));
    EXPECT_EQ(CheckAndRun(peer, site_.public_key),
              c.file_refused ? "文件" + folder_.Path("b.dll") + c.error : c.error);
    ExpectOldFiles();
    // A manifest of the site's own key is taken as the newest even where the list fails it.
    EXPECT_EQ(ScratchFolder::Read(folder_.Path("ManifestSequence")),
              c.sequence_taken ? "9\r\n" : "5\r\n");
  }
}

}  // namespace
}  // namespace upgrade
