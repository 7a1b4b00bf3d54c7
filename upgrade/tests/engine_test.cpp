// TTarnwickUpgrade against a raw peer on loopback: the bytes of every request and reply, the
// check's gates, the run's notifications and files, and the failures that must keep old files.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "platform/queued_ui_handoff.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/local_files.h"
#include "upgrade/md5.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade/tests/raw_peer.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade/upgrade_error.h"

namespace upgrade {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchFolder;
using testing::FileReply;
using testing::Line;
using testing::Md5Of;
using testing::RawPeer;
using testing::Serve;
namespace fs = std::filesystem;
using Socket = RawPeer::Socket;

// The byte values repeat every 253 positions, and 16384 is no multiple of 253 (it leaves 192), so
// 16384-byte chunks that were swapped, lost or written at the wrong offset would change the
// content.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 253);
  return bytes;
}

// Records each notification as text, and whether it ran on the UI thread.
class Recorder : public UpgradeNotifications {
 public:
  explicit Recorder(const platform::UiHandoff& ui) : ui_(ui) {}
  void ShowFileStarted(const TTarnwickUpgrade& engine) override {
    Add("start " + std::to_string(engine.CurrentIndex()) + " " + engine.CurrentName());
  }
  void ShowFileProgress(const TTarnwickUpgrade& engine) override {
    // Truncates to whole percent: 16384 of 40000 bytes is 0.4096 and becomes "progress 40", 32768
    // bytes become "progress 81". Rounding instead would break the expected event lists.
    Add("progress " + std::to_string(static_cast<int>(engine.Progress() * 100)));
  }
  void ShowFileDone(const TTarnwickUpgrade& engine) override {
    Add("done " + std::to_string(engine.CurrentIndex()));
  }
  std::vector<std::string> events;
  bool all_on_ui_thread = true;

 private:
  // The flag latches: one notification on another thread leaves it false for the rest of the test.
  // Neither member is locked, so the tests rely on reading events from the same thread that
  // executes the notifications.
  void Add(std::string event) {
    all_on_ui_thread = all_on_ui_thread && ui_.OnUiThread();
    events.push_back(std::move(event));
  }
  const platform::UiHandoff& ui_;
};

// Holds what one engine needs around it: a folder to update, the UI hand-off and the recorder.
// Engines keep plain pointers to the last two, so a test must let its engine end before the
// fixture does; a local variable does that.
class EngineTest : public ::testing::Test {
 protected:
  // Connects nothing yet; it only points the engine at the peer's loopback port. The default of 10
  // s is long enough that tests which do not study time-outs never meet it. Tests that need a
  // transfer base or rate build their EngineOptions themselves.
  std::unique_ptr<TTarnwickUpgrade> Engine(const RawPeer& peer,
                                           std::chrono::milliseconds timeout = 10s) {
    return std::make_unique<TTarnwickUpgrade>(folder_.Path(), "127.0.0.1", peer.Port(),
                                              EngineOptions{timeout, &recorder_, &ui_});
  }

  // Runs the update from a thread of its own, as the window's timer does, while this thread
  // executes the notifications.
  bool Run(TTarnwickUpgrade& engine) {
    // The explicit launch policy matters: a deferred task would never report ready to the polling
    // loop below, which would then spin forever.
    auto result = std::async(std::launch::async, [&] { return engine.RunUpdate(); });
    while (result.wait_for(0s) != std::future_status::ready) ui_.RunPending(10ms);
    // Hands on the return value of RunUpdate, and rethrows here whatever it threw on its own
    // thread.
    return result.get();
  }

  ScratchFolder folder_;
  // Declared before recorder_, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  platform::QueuedUiHandoff ui_;
  Recorder recorder_{ui_};
};

// Covers the three states of a local copy: a.dll is equal and left out, b.dll has the right size
// of 3 but another digest, and Bin\c.dll is missing. Paths come back in local form while FileName
// keeps the list's backslash.
TEST_F(EngineTest, ModeZeroListsMissingAndDifferentFilesInListOrder) {
  folder_.Write("a.dll", "abc");
  folder_.Write("b.dll", "abd");
  RawPeer peer(
      Serve("0|v1\r\n" + Line("a.dll", "abc") + Line("b.dll", "abc") + Line("Bin\\c.dll", "c")));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  EXPECT_EQ(engine->ErrorText(), "");
  EXPECT_EQ(engine->UpdateMode(), 0);
  EXPECT_EQ(engine->ServerVersion(), "v1");
  ASSERT_EQ(engine->UpdateCount(), 2);
  EXPECT_EQ(engine->Files()[0].first, folder_.Path("b.dll"));
  EXPECT_EQ(engine->Files()[0].second.FileName, "b.dll");
  EXPECT_EQ(engine->Files()[1].first, folder_.Path("Bin/c.dll"));
  EXPECT_EQ(engine->Files()[1].second.FileName, "Bin\\c.dll");
  engine.reset();
  // A request is a four-byte big-endian length followed by that many bytes; here length 1 and the
  // single command byte 0, which asks for the list. The explicit count of 5 is needed because the
  // text contains zeros.
  EXPECT_EQ(peer.Requests(), std::vector<std::string>{std::string("\0\0\0\x01\0", 5)});
}

// a.dll never exists locally, so it counts as outdated whenever files are compared at all. The
// count therefore shows just the gate: 1 if the comparison ran, 0 if it was skipped.
TEST_F(EngineTest, VersionAndModeGateTheComparison) {
  struct Case {
    std::string header, local_version;
    int count;
  };
  // Mode 1 compares files only if the version differs from the first local line, and a trailing
  // blank is already a difference. Mode 0 compares even when the versions are equal, and mode 7
  // does not compare. A header without a version matches an empty version file.
  const Case cases[] = {
      {"1|2010.05.18", "2010.05.18\r\n", 0},
      {"1|2010.05.18 ", "2010.05.18\r\n", 1},
      {"1|2010.05.19", "2010.05.18\r\n", 1},
      {"1|2010.05.18", "", 1},
      {"7|2010.05.18", "", 0},
      {"0|2010.05.18", "2010.05.18", 1},
      {"1", "", 0},
  };
  for (const Case& c : cases) {
    folder_.Write("AppVersion", c.local_version);
    RawPeer peer(Serve(c.header + "\r\n" + Line("a.dll", "new")));
    auto engine = Engine(peer);
    ASSERT_TRUE(engine->CheckForUpdates()) << c.header;
    EXPECT_EQ(engine->UpdateCount(), c.count) << c.header << " / " << c.local_version;
  }
}

// A new version number alone changes nothing on disk: the run succeeds with no notifications and
// AppVersion keeps its old line. The next check in mode 1 will therefore see a different version
// and compare the files again.
TEST_F(EngineTest, NewVersionWithAllFilesCurrentKeepsTheOldVersion) {
  folder_.Write("AppVersion", "old\r\n");
  folder_.Write("a.dll", "abc");
  RawPeer peer(Serve("1|new\r\n" + Line("a.dll", "abc")));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  EXPECT_EQ(engine->UpdateCount(), 0);
  EXPECT_TRUE(Run(*engine));
  EXPECT_EQ(engine->Status(), 1);
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("AppVersion")), "old\r\n");
}

// A status other than 0 in the list reply makes the check return false with the server's text,
// where a malformed list raises instead.
TEST_F(EngineTest, ServerErrorStatusGivesItsText) {
  RawPeer peer([](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    // Status 3, length 5, then five bytes of text. The last byte is dropped as the terminator
    // without being looked at, so "busy!" is reported as "busy". The literal is split because
    // "\x05b" would be read as one hexadecimal escape.
    RawPeer::Send(socket, std::string("\x03\0\0\0\x05"
                                      "busy!",
                                      10));
    RawPeer::ReadUntilClosed(socket);
  });
  auto engine = Engine(peer);
  EXPECT_FALSE(engine->CheckForUpdates());
  EXPECT_EQ(engine->ErrorText(), "busy");
  EXPECT_EQ(engine->UpdateCount(), 0);
}

TEST_F(EngineTest, ListTextInTheAnsiCodePageBecomesUtf8) {
  // The bytes are GBK: B0E6 B1BE is 版本 and B1A8 B1ED is 报表. The last line has no line ending and
  // must still count as an entry.
  RawPeer peer(Serve("0|\xB0\xE6\xB1\xBE\r\n\xB1\xA8\xB1\xED\\a.xls|1|" + Md5Of("x") + "|32"));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  EXPECT_EQ(engine->ServerVersion(), "版本");
  ASSERT_EQ(engine->UpdateCount(), 1);
  EXPECT_EQ(engine->Files()[0].second.FileName, "报表\\a.xls");
}

TEST_F(EngineTest, MalformedListsAndRefusedNamesRaise) {
  // The first row breaks the format: no header, a mode or size that is no number, a missing field,
  // a blank line. The next rows hold names that point outside the folder or at a device. The last
  // ones name one file twice, differing at most in letter case or separator.
  const std::string cases[] = {
      "", "x|v\r\n", "0|v\r\na.dll|1|d\r\n", "0|v\r\na.dll|one|d|32\r\n", "0|v\r\n\r\n",
      "0|v\r\n..\\evil.dll|1|d|32\r\n", "0|v\r\nC:\\evil.dll|1|d|32\r\n",
      "0|v\r\n\\evil.dll|1|d|32\r\n", "0|v\r\nBin\\NUL.dll|1|d|32\r\n",
      // Windows takes these for one file each time: fetched twice, current never.
      "0|v\r\na.dll|1|d|32\r\na.dll|1|d|32\r\n", "0|v\r\nBin\\A.DLL|1|d|32\r\nbin/a.dll|1|d|32\r\n",
      "0|v\r\n\xA6\xA1.dll|1|d|32\r\n\xA6\xC1.dll|1|d|32\r\n",  // GBK's Greek Alpha and alpha
  };
  for (const std::string& list : cases) {
    RawPeer peer(Serve(list));
    auto engine = Engine(peer);
    EXPECT_THROW(engine->CheckForUpdates(), UpgradeError) << list;
    // Nothing of a refused list is kept, not even the valid entry that comes before a duplicate.
    EXPECT_EQ(engine->UpdateCount(), 0) << list;
  }
}

TEST_F(EngineTest, ListOfMoreThanTwoHundredThousandFilesRaisesBeforeAnyLocalLook) {
  std::string list = "0|v\r\n";
  // The inclusive bound gives 200,001 entries, one more than allowed. At 16 bytes a line or fewer
  // the list is a little over 3 MB, far below the 16 MB limit on a reply's length, so it is the
  // number of files that gets it refused.
  for (int i = 0; i <= 200000; ++i) (list += 'f') += std::to_string(i) + "|1|d|32\r\n";
  RawPeer peer(Serve(list));
  auto engine = Engine(peer);
  // Caught by hand rather than with EXPECT_THROW because the text matters: other list errors raise
  // the same type.
  try {
    engine->CheckForUpdates();
    ADD_FAILURE() << "a list of 200,001 files was taken";
  } catch (const UpgradeError& error) {
    EXPECT_EQ(std::string(error.what()), "服务器的文件列表无效: 超过200000个文件");
  }
  EXPECT_EQ(engine->UpdateCount(), 0);
}

TEST_F(EngineTest, NameThroughALinkOutOfTheFolderRaises) {
  ScratchFolder outside;
  std::error_code error;
  // The listed name has no "..", drive or leading separator, so it passes the check of the name
  // itself. Only resolving the link on disk shows that the file would land in the other folder.
  fs::create_directory_symlink(outside.root(), folder_.root() / "out", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  RawPeer peer(Serve("0|v\r\n" + Line("out\\evil.dll", "x")));
  auto engine = Engine(peer);
  EXPECT_THROW(engine->CheckForUpdates(), UpgradeError);
}

TEST_F(EngineTest, UnreachableServerNamesHostAndPort) {
  uint16_t port = 0;
  {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes at the end of the block, so
    // nothing listens there when the engine connects and the connection is refused.
    asio::ip::tcp::acceptor closed(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = closed.local_endpoint().port();
  }
  TTarnwickUpgrade engine(folder_.Path(), "127.0.0.1", port);
  EXPECT_FALSE(engine.CheckForUpdates());
  EXPECT_EQ(engine.ErrorText(), "连接到服务器失败 127.0.0.1:" + std::to_string(port) + ".");
}

TEST_F(EngineTest, SilentServerEndsTheCheckAfterTheTimeOut) {
  RawPeer peer([](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    // One status byte and two of the four length bytes. The peer then keeps the connection open,
    // so the engine meets silence and not the end of the stream, which has another error text.
    RawPeer::Send(socket, std::string("\0\0\0", 3));  // a reply that stops halfway
    RawPeer::ReadUntilClosed(socket);
  });
  auto engine = Engine(peer, 300ms);
  EXPECT_FALSE(engine->CheckForUpdates());
  // The time-out of 300 ms is reported as 1 second, not as 0: the text counts in whole seconds.
  EXPECT_EQ(engine->ErrorText(), "服务器在1秒内没有响应.");
}

// The largest length allowed is 16 << 20, or 16777216; the test sends one more, and a negative
// one. No content follows, so an engine that accepted the length would wait out its 10 s and
// report a time-out instead of an invalid reply.
TEST_F(EngineTest, ListLengthBeyondBoundsIsRefused) {
  for (const int32_t length : {-16, (16 << 20) + 1}) {
    RawPeer peer([length](RawPeer& peer, Socket& socket) {
      peer.ReadRequest(socket);
      std::string reply(1, '\0');
      RawPeer::Send(socket, reply += RawPeer::Int32(length));
      RawPeer::ReadUntilClosed(socket);
    });
    auto engine = Engine(peer);
    EXPECT_FALSE(engine->CheckForUpdates()) << length;
    EXPECT_EQ(engine->ErrorText(), "服务器的回复无效.") << length;
  }
}

// Sends `bytes` one at a time, `gap` apart, each well within the engine's time-out.
void Drip(Socket& socket, const std::string& bytes, std::chrono::milliseconds gap) {
  // Because every byte counts as progress, the time-out for a silent server starts again each
  // time. Only the overall deadline can end such a transfer.
  for (const char byte : bytes) {
    RawPeer::Send(socket, std::string(1, byte));
    std::this_thread::sleep_for(gap);
  }
}

TEST_F(EngineTest, DrippingListIsGivenUpAtItsDeadline) {
  // Declared before the peer, whose script reads it by reference from another thread.
  const std::string list = "0|v\r\n" + Line("a.dll", "abc");
  RawPeer peer([&](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    std::string reply(1, '\0');
    // The announced length includes the terminating zero, hence one more than the text.
    reply += RawPeer::Int32(static_cast<int32_t>(list.size() + 1));
    Drip(socket, reply + list + '\0', 50ms);
  });
  EngineOptions options{10s, &recorder_, &ui_};
  // The digest alone has 32 characters, so at 50 ms a byte the reply takes more than 1.6 s and
  // cannot be complete within this base.
  options.transfer_base = 400ms;
  TTarnwickUpgrade engine(folder_.Path(), "127.0.0.1", peer.Port(), options);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(engine.CheckForUpdates());
  // The limit lies below the 10 s time-out, so passing it shows that the deadline ended the check
  // and not a silent wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(engine.ErrorText(), "服务器传输过慢, 1秒内未传完.");
  EXPECT_EQ(engine.UpdateCount(), 0);
}

// Follows one complete run: an empty file, a file of several chunks in folders that do not exist
// yet, and a small one. AppVersion gets the new version because all three succeeded.
TEST_F(EngineTest, RunFetchesFilesInChunksWithNotificationsOnTheUiThread) {
  folder_.Write("AppVersion", "old\r\n");
  const std::string big = Pattern(40000);
  RawPeer peer(Serve("1|2010.05.18\r\n" + Line("empty.txt", "") +
                         Line("New\\Sub\\big.bin", big, 33) + Line("Bin\\a.dll", "abc"),
                     {FileReply(""), FileReply(big), FileReply("abc")}));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  ASSERT_EQ(engine->UpdateCount(), 3);
  EXPECT_TRUE(Run(*engine));
  EXPECT_EQ(engine->Status(), 1);
  EXPECT_EQ(engine->ErrorText(), "");
  // Progress is reported after each chunk of at most 16384 bytes: 40000 bytes give 40, 81 and 100
  // percent, three bytes go straight to 100. The empty file has no chunk and so no progress line,
  // which also keeps a division by its size out of sight.
  const std::vector<std::string> expected = {
      "start 0 empty.txt", "done 0", "start 1 New\\Sub\\big.bin", "progress 40",  "progress 81",
      "progress 100",      "done 1", "start 2 Bin\\a.dll",        "progress 100", "done 2"};
  EXPECT_EQ(recorder_.events, expected);
  EXPECT_TRUE(recorder_.all_on_ui_thread);
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("empty.txt")), "");
  EXPECT_TRUE(platform::IsFile(folder_.Path("empty.txt")));
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("New/Sub/big.bin")), big);
  // The list gave attributes 33, which is 32 plus 1; bit 1 is read-only and must reach the
  // finished file.
  EXPECT_EQ(platform::FileAttributeBits(folder_.Path("New/Sub/big.bin")).value_or(0) & 1, 1u);
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("AppVersion")), "2010.05.18\r\n");
  engine.reset();
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Length 10 is the command byte 1 plus the nine bytes of the name, sent with the list's
  // backslash; with the four length bytes that makes 14.
  EXPECT_EQ(requests[3], std::string("\0\0\0\x0A\x01"
                                     "Bin\\a.dll",
                                     14));
}

// In a file reply a first byte of 1 announces content and 0 is a refusal, the reverse of the list
// reply, where 0 means success. Files finished before the refusal stay replaced, later ones are
// not requested, and AppVersion stays old so that the next check compares again.
TEST_F(EngineTest, RefusedSecondFileStopsTheRun) {
  folder_.Write("AppVersion", "old\r\n");
  folder_.Write("b.dll", "old b");
  folder_.Write("b.dll.@_tmp", "leftover");
  RawPeer peer(Serve("1|new\r\n" + Line("a.dll", "aaa") + Line("b.dll", "bbb") + Line("c.dll", "c"),
                     {FileReply("aaa"), std::string("\0", 1)}));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  EXPECT_FALSE(Run(*engine));
  EXPECT_EQ(engine->Status(), 2);
  EXPECT_EQ(engine->ErrorText(), "服务器拒绝了文件b.dll!");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.dll")), "aaa");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.dll")), "old b");
  EXPECT_FALSE(platform::EntryExists(folder_.Path("b.dll.@_tmp")));
  EXPECT_FALSE(platform::EntryExists(folder_.Path("c.dll")));
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("AppVersion")), "old\r\n");
  engine.reset();
  EXPECT_EQ(peer.Requests().size(), 3u);  // the list, a.dll and b.dll: c.dll never asked for
}

// The swap name has to be free before the transfer ends, because a file that cannot be deleted is
// renamed to it.
TEST_F(EngineTest, LeftoverTemporaryAndSwapFilesAreClearedBeforeTheTransfer) {
  const std::string target = folder_.Write("a.dll", "old");
  folder_.Write("a.dll.@_tmp", "partial");
  folder_.Write("a.dll.@_swp", "older");
#ifdef _WIN32
  // Windows deletes no read-only file, as it deletes no running program: it moves aside.
  platform::SetFileAttributeBits(target, platform::kAttributeReadOnly);
#endif
  RawPeer peer(Serve("0|v\r\n" + Line("a.dll", "new"), {FileReply("new")}));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  EXPECT_TRUE(Run(*engine));
  EXPECT_EQ(ScratchFolder::Read(target), "new");
  EXPECT_FALSE(platform::EntryExists(TempName(target)));
#ifdef _WIN32
  // "old" in place of "older" shows that the earlier swap file was removed first. The bits 6 are
  // hidden (2) and system (4); read-only (1) is gone.
  EXPECT_EQ(ScratchFolder::Read(SwapName(target)), "old");
  EXPECT_EQ(platform::FileAttributeBits(SwapName(target)).value_or(0) & 7, 6u);
#else
  // Here the old file can simply be deleted, so nothing is moved to the swap name.
  EXPECT_FALSE(platform::EntryExists(SwapName(target)));
#endif
}

// A folder is never a current copy, so the check lists Data as outdated. The run must then fail
// without moving the folder aside, and it stops before b.dll.
TEST_F(EngineTest, FolderUnderAListedNameFailsThatFileAndStays) {
  folder_.Write("Data/keep.txt", "mine");
  RawPeer peer(Serve("0|v\r\n" + Line("Data", "abc") + Line("b.dll", "b"), {FileReply("abc")}));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  ASSERT_EQ(engine->UpdateCount(), 2);
  EXPECT_FALSE(Run(*engine));
  EXPECT_EQ(engine->Status(), 2);
  EXPECT_EQ(engine->ErrorText(), "文件" + folder_.Path("Data") + "是一个文件夹, 不能替换!");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("Data/keep.txt")), "mine");
  EXPECT_FALSE(platform::EntryExists(SwapName(folder_.Path("Data"))));
  EXPECT_FALSE(platform::EntryExists(TempName(folder_.Path("Data"))));
  EXPECT_FALSE(platform::EntryExists(folder_.Path("b.dll")));
}

// The request must carry the raw bytes kept in list_name. Building it from the converted FileName
// would ask the server for a name it does not have.
TEST_F(EngineTest, FileRequestNamesTheListsBytesEvenWhereTheCodePageHasNoCharacter) {
  // A lead byte of GBK followed by a blank is no character: it has no UTF-8 form to go back from.
  const std::string name = "x\\\x81 y.dll";
  RawPeer peer(Serve("0|v\r\n" + Line(name, "abc"), {std::string("\0", 1)}));
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  ASSERT_EQ(engine->UpdateCount(), 1);
  EXPECT_EQ(engine->Files()[0].second.list_name, name);
  EXPECT_FALSE(Run(*engine));
  engine.reset();
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The nine bytes of the name and the command byte make the length 10.
  EXPECT_EQ(requests[1], RawPeer::Int32(static_cast<int32_t>(name.size() + 1)) + "\x01" + name);
}

// The old file must survive every way a transfer can go wrong, and the run must say so.
class FailedTransferTest : public EngineTest {
 protected:
  // Runs one check and one update in which the file's answer is `reply`. The peer then holds the
  // connection open, so a failure comes from the bytes sent or from waiting, not from a closed
  // stream. Each call writes a.dll anew and can be repeated in a loop.
  void Expect(const std::string& reply, const std::string& error,
              std::chrono::milliseconds timeout = 10s) {
    const std::string target = folder_.Write("a.dll", "old content");
    RawPeer peer([&](RawPeer& peer, Socket& socket) {
      peer.ReadRequest(socket);
      RawPeer::SendList(socket, 0, "0|v\r\n" + Line("a.dll", big_));
      peer.ReadRequest(socket);
      RawPeer::Send(socket, reply);
      RawPeer::ReadUntilClosed(socket);
    });
    auto engine = Engine(peer, timeout);
    ASSERT_TRUE(engine->CheckForUpdates());
    EXPECT_FALSE(Run(*engine));
    EXPECT_EQ(engine->Status(), 2);
    EXPECT_EQ(engine->ErrorText(), error);
    EXPECT_EQ(ScratchFolder::Read(target), "old content");
    EXPECT_FALSE(platform::EntryExists(TempName(target)));
    // Without a swap file the old copy was never moved, so it was not merely put back afterwards.
    EXPECT_FALSE(platform::EntryExists(SwapName(target)));
  }

  std::string Broken() const { return "文件" + folder_.Path("a.dll") + "下载中断!"; }
  const std::string big_ = Pattern(40000);
};

TEST_F(FailedTransferTest, ConnectionCutInsideTheFile) {
  const std::string header = "\x01" + RawPeer::Int32(40000);
  // Cuts after the status byte, inside the size, before the first content byte, after one byte,
  // exactly at the first chunk's end, inside the second chunk and one byte short of the end. All
  // must give the same text.
  const std::string replies[] = {
      "\x01",
      header.substr(0, 3),
      header,
      header + big_.substr(0, 1),
      header + big_.substr(0, 16384),
      header + big_.substr(0, 20000),
      header + big_.substr(0, 39999),
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply.size());
    // The peer closes right after its bytes, so the engine sees the end of the stream.
    const std::string target = folder_.Write("a.dll", "old content");
    // Expect() does not fit here because it waits for the engine to close. This script returns at
    // once, which ends the connection.
    RawPeer peer([&](RawPeer& peer, Socket& socket) {
      peer.ReadRequest(socket);
      RawPeer::SendList(socket, 0, "0|v\r\n" + Line("a.dll", big_));
      peer.ReadRequest(socket);
      RawPeer::Send(socket, reply);
    });
    auto engine = Engine(peer);
    ASSERT_TRUE(engine->CheckForUpdates());
    EXPECT_FALSE(Run(*engine));
    EXPECT_EQ(engine->Status(), 2);
    EXPECT_EQ(engine->ErrorText(), Broken());
    EXPECT_EQ(ScratchFolder::Read(target), "old content");
    EXPECT_FALSE(platform::EntryExists(TempName(target)));
  }
}

TEST_F(FailedTransferTest, DigestMismatch) {
  std::string wrong = big_;
  // One flipped bit in the second chunk leaves the size at 40000, so only the digest can reveal
  // it.
  wrong[30000] ^= 1;
  Expect(FileReply(wrong), "文件" + folder_.Path("a.dll") + "校验失败!");
}

TEST_F(FailedTransferTest, SilentServerInsideTheFile) {
  Expect("\x01" + RawPeer::Int32(40000) + big_.substr(0, 100), "服务器在1秒内没有响应.", 300ms);
}

TEST_F(FailedTransferTest, SizeOtherThanListed) {
  const std::string error = "文件" + folder_.Path("a.dll") + "的大小与列表不符!";
  // One byte more and one less than listed, nothing, and a negative size. At 39999 the announced
  // content arrives completely, so the error must come from comparing the size with the list,
  // before the digest is considered.
  for (const int32_t size : {40001, 39999, 0, -1}) {
    SCOPED_TRACE(size);
    Expect("\x01" + RawPeer::Int32(size) + big_.substr(0, 39999), error);
  }
}

TEST_F(FailedTransferTest, DrippingServerInsideTheFileIsGivenUpAtTheFilesDeadline) {
  // 40000 bytes at 1 MB/s plus 300 ms: under a second, while the drip would take minutes.
  const std::string target = folder_.Write("a.dll", "old content");
  folder_.Write("b.dll", "old b");
  RawPeer peer([&](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    // The list goes out in one piece so that the check passes under the same options; only the
    // file drips.
    RawPeer::SendList(socket, 0, "0|v\r\n" + Line("a.dll", big_) + Line("b.dll", "new b"));
    peer.ReadRequest(socket);
    Drip(socket, "\x01" + RawPeer::Int32(40000) + big_, 20ms);
  });
  EngineOptions options{10s, &recorder_, &ui_};
  // The file's limit is 300 ms plus 40000 / 1000000 s, together 340 ms, which the text shows as 1
  // second.
  options.transfer_base = 300ms;
  options.transfer_rate = 1000000;
  TTarnwickUpgrade engine(folder_.Path(), "127.0.0.1", peer.Port(), options);
  ASSERT_TRUE(engine.CheckForUpdates());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run(engine));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(engine.Status(), 2);
  EXPECT_EQ(engine.ErrorText(), "服务器传输过慢, 1秒内未传完.");
  EXPECT_EQ(ScratchFolder::Read(target), "old content");
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("b.dll")), "old b");
  EXPECT_FALSE(platform::EntryExists(TempName(target)));
}

TEST_F(EngineTest, DestructionOnTheUiThreadWaitsForTheRunAndKeepsNotifying) {
  std::promise<void> go_on;
  // A shared future can be copied into the peer's script, which a plain one cannot.
  auto resume = go_on.get_future().share();
  const std::string content = Pattern(20000);
  RawPeer peer([&, resume](RawPeer& peer, Socket& socket) {
    peer.ReadRequest(socket);
    RawPeer::SendList(socket, 0, "0|v\r\n" + Line("a.dll", content));
    peer.ReadRequest(socket);
    resume.wait();
    RawPeer::SendFile(socket, content);
    RawPeer::ReadUntilClosed(socket);
  });
  auto engine = Engine(peer);
  ASSERT_TRUE(engine->CheckForUpdates());
  // The other thread gets the raw pointer because `engine` itself is reset while the run goes on.
  // The pointer stays valid for as long as the destructor waits.
  TTarnwickUpgrade* running = engine.get();
  auto result = std::async(std::launch::async, [running] { return running->RunUpdate(); });
  while (recorder_.events.empty()) ui_.RunPending(10ms);
  // The content is released only after the first notification, so the run is certain to be under
  // way when the engine is destroyed.
  go_on.set_value();
  engine.reset();  // returns only after the run, whose notifications it keeps executing
  const std::vector<std::string> expected = {"start 0 a.dll", "progress 81", "progress 100",
                                             "done 0"};
  EXPECT_EQ(recorder_.events, expected);
  EXPECT_EQ(ScratchFolder::Read(folder_.Path("a.dll")), content);
  EXPECT_TRUE(result.get());
}

// Neither building nor destroying an engine sends a request; the peer must cope with an engine
// that was never used.
TEST_F(EngineTest, EngineWithoutRunEndsWithoutTraffic) {
  RawPeer peer(Serve("0|v\r\n"));
  { auto engine = Engine(peer); }
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace upgrade
