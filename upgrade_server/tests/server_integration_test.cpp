// The built upgrade-server over loopback, checked byte for byte by raw protocol peers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/eventually.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/manifest.h"
#include "upgrade/md5.h"
#include "upgrade_server/tests/server_process.h"

namespace upgrade_server::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// MD5 of the bytes "abc" and of no bytes at all, written out so that two of the three expected
// list lines do not depend on upgrade::Md5, which Digest() runs.
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

std::string Digest(const std::string& bytes) {
  upgrade::Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return upgrade::ToHex(md5.Final());
}

std::string BigContent() {
  std::string bytes(40000, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 breaks that period, so a block sent twice,
  // dropped or shifted shows up. Byte 0 is 0, while byte 256 is 1792 + 1, which masks to 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::string FileReply(const std::string& content) {
  // Unlike text replies, a file reply has no extra byte at its end. "abc" becomes 01 00 00 00 03
  // 61 62 63, the 8 bytes that several tests read.
  return '\x01' + BigEndian(static_cast<uint32_t>(content.size())) + content;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "Bin");
    Write("abc.txt", "abc");
    Write("Bin/big.dll", BigContent());
    Write("empty.dat", "");
  }

  void Write(const fs::path& relative, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // next request is sent. An existing file is replaced.
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }

  // Not part of SetUp(), so that a test can add files and choose arguments first. The log lies
  // beside root_, not in it, and so stays out of the list.
  void Start(std::vector<std::string> args = {}) {
    server_ = std::make_unique<ServerProcess>(root_, args, base_ / "server.log");
  }

  // Reads the log from its beginning at each call, so a caller that polls sees lines added since
  // the last one.
  std::string Log() {
    std::ifstream in(base_ / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Lines stand in byte order of their names: 'B' (0x42) sorts before 'a' (0x61), so Bin\big.dll
  // comes first. The header and every line end in CR LF.
  std::string ExpectedText(const std::string& header) {
    return header + "\r\nBin\\big.dll|40000|" + Digest(BigContent()) + "|32\r\nabc.txt|3|" +
           kAbcDigest + "|32\r\nempty.dat|0|" + kEmptyDigest + "|32\r\n";
  }

  // Reads one list reply: status 0, the block length, the text and its extra byte.
  static std::string ReadList(RawPeer& peer) {
    const std::string prefix = peer.Read(5);
    EXPECT_EQ(prefix[0], '\0');
    // Each byte goes through uint8_t first because char may be signed: 0xC8 would otherwise widen
    // to 0xFFFFFFC8 and spoil the higher bytes. 00 00 01 2C gives 300.
    const uint32_t length = (uint32_t{static_cast<uint8_t>(prefix[1])} << 24) |
                            (uint32_t{static_cast<uint8_t>(prefix[2])} << 16) |
                            (uint32_t{static_cast<uint8_t>(prefix[3])} << 8) |
                            uint32_t{static_cast<uint8_t>(prefix[4])};
    const std::string block = peer.Read(length);
    return block.substr(0, block.size() - 1);
  }

  // Members are built in this order: root_ needs base_, and base_ needs scratch_, so scratch_ has
  // to stay first.
  test_support::ScratchFolder scratch_{"upgrade_server_it"};
  const fs::path& base_ = scratch_.root();
  const fs::path root_ = base_ / "root";
  // Ended before its folder goes.
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerTest, ListReplyIsByteExactAndEqualsTheListCommand) {
  Start({"--mode", "1", "--version", "2010.05.18"});
  RawPeer peer(server_->port());
  peer.Send(ListRequest());
  const std::string text = ExpectedText("1|2010.05.18");
  // The length field counts the closing zero byte as well as the text, hence the + 1 both there
  // and in the number of bytes read.
  EXPECT_EQ(peer.Read(5 + text.size() + 1), std::string(1, '\0') +
                                                BigEndian(static_cast<uint32_t>(text.size() + 1)) +
                                                text + std::string(1, '\0'));
  // The command prints the bare text, without status, length or closing zero byte.
  EXPECT_EQ(
      RunProgram({"list", "--root", root_.string(), "--mode", "1", "--version", "2010.05.18"}),
      text);
  EXPECT_NE(Log().find(" list: 0, 3 files"), std::string::npos) << Log();
}

TEST_F(ServerTest, SignedFolderServesItsManifestAndTheSameListAsBefore) {
  Start({"--mode", "1", "--version", "2010.05.18"});
  const std::string before = [&] {
    RawPeer peer(server_->port());
    peer.Send(ListRequest());
    return ReadList(peer);
  }();
  // Both key files go beside root_, so they cannot turn up among the files listed from it.
  const fs::path key = base_ / "site.key", pub = base_ / "site.pub";
  RunProgram({"keygen", "--private-key", key.string(), "--public-key", pub.string()});
  EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(
      RunProgram({"sign", "--root", root_.string(), "--private-key", key.string()}).find("signed "),
      std::string::npos);
  RawPeer peer(server_->port());
  peer.Send(ListRequest());
  // What a client without a key sees does not change by a byte.
  EXPECT_EQ(ReadList(peer), before);
  EXPECT_EQ(before, ExpectedText("1|2010.05.18"));
  // Length 1, then command 2. The explicit size is needed because the literal begins with a zero
  // byte and would otherwise give an empty string. The server was started before the signing, so
  // it has to find the manifest without a restart.
  peer.Send(std::string("\0\0\0\x01\x02", 5));
  const std::string manifest = ReadList(peer);
  const upgrade::Manifest read =
      upgrade::VerifyManifest(manifest, upgrade::ReadPublicKeyFile(pub.string()));
  // ASSERT rather than EXPECT, since the lines below index up to files[2].
  ASSERT_EQ(read.files.size(), 3u);
  EXPECT_EQ(read.files[0].name, "Bin\\big.dll");
  EXPECT_EQ(read.files[0].size, 40000);
  EXPECT_EQ(read.files[2].name, "empty.dat");
  // Signing again gives a higher number, even within the same second.
  RunProgram({"sign", "--root", root_.string(), "--private-key", key.string()});
  peer.Send(std::string("\0\0\0\x01\x02", 5));
  EXPECT_GT(
      upgrade::VerifyManifest(ReadList(peer), upgrade::ReadPublicKeyFile(pub.string())).sequence,
      read.sequence);
}

TEST_F(ServerTest, UnsignedFolderRefusesTheManifestRequest) {
  Start();
  RawPeer peer(server_->port());
  peer.Send(std::string("\0\0\0\x01\x02", 5));
  const std::string prefix = peer.Read(5);
  EXPECT_EQ(prefix[0], '\x02');
  // The reply is in the ANSI code page, so the UTF-8 literal is converted before its size is used;
  // the two encodings differ in length.
  const std::string text = platform::Utf8ToAnsi("服务器没有签名的文件清单");
  EXPECT_EQ(peer.Read(text.size() + 1), text + std::string(1, '\0'));
}

// Reads take exact counts from a single connection, so one surplus or missing byte in a reply
// would also upset the next. The empty file is just the 5-byte prefix.
TEST_F(ServerTest, FileRepliesAreByteExactOnOneConnection) {
  Start();
  RawPeer peer(server_->port());
  peer.Send(FileRequest("Bin\\big.dll"));
  EXPECT_EQ(peer.Read(5 + 40000), FileReply(BigContent()));
  peer.Send(FileRequest("empty.dat"));
  EXPECT_EQ(peer.Read(5), FileReply(""));
  peer.Send(FileRequest("abc.txt"));
  EXPECT_EQ(peer.Read(8), FileReply("abc"));
  EXPECT_NE(Log().find("file Bin\\big.dll: 1, 40000 bytes"), std::string::npos) << Log();
}

TEST_F(ServerTest, NamesOutsideTheListAreRefusedWithAMessageAndTheConnectionGoesOn) {
  fs::create_directories(base_ / "outside");
  std::ofstream(base_ / "outside" / "secret.txt") << "secret";
  // The link's own name is well formed and lies inside the root; only its target is outside.
  fs::create_symlink(base_ / "outside" / "secret.txt", root_ / "escape.txt");
  Start();
  struct Case {
    std::string name;
    std::string text;  // the message's beginning, in UTF-8
  };
  // Two kinds of refusal: names of acceptable form that are not served (a folder, a link out of
  // the root, wrong letter case), and names refused for their form alone. "Bin\..\abc.txt" is of
  // the second kind although it would lead back to a served file.
  const Case cases[] = {
      {"missing.dll", "服务器没有提供此文件: "},
      {"Bin", "服务器没有提供此文件: "},
      {"escape.txt", "服务器没有提供此文件: "},
      {"abc.TXT", "服务器没有提供此文件: "},
      {"..\\root\\abc.txt", "文件名无效: "},
      {"Bin\\..\\abc.txt", "文件名无效: "},
      {"\\abc.txt", "文件名无效: "},
      {"/etc/passwd", "文件名无效: "},
      {"C:\\abc.txt", "文件名无效: "},
      {"", "文件名无效: "},
  };
  RawPeer peer(server_->port());
  for (const Case& c : cases) {
    peer.Send(FileRequest(c.name));
    // The name follows the message unchanged. With GBK as the code page, "Bin" gives 20 + 2 + 3 =
    // 25 bytes, so the length field says 26 and 31 bytes are read.
    const std::string message = platform::Utf8ToAnsi(c.text) + c.name;
    EXPECT_EQ(peer.Read(5 + message.size() + 1),
              '\x02' + BigEndian(static_cast<uint32_t>(message.size() + 1)) + message +
                  std::string(1, '\0'))
        << c.name;
  }
  peer.Send(FileRequest("abc.txt"));
  EXPECT_EQ(peer.Read(8), FileReply("abc"));
}

TEST_F(ServerTest, ServesSeveralClientsAtOnce) {
  Start();
  const std::string text = ExpectedText("0|");
  std::vector<std::thread> clients;
  // int rather than bool: std::vector<bool> packs its elements into shared words, so threads
  // writing neighbouring results would race.
  std::vector<int> good(12, 0);
  for (size_t i = 0; i < good.size(); ++i)
    clients.emplace_back([&, i] {
      // A failed connect or read throws, and an exception leaving a thread's function would end
      // the whole test program.
      try {
        RawPeer peer(server_->port());
        peer.Send(ListRequest());
        const bool list_ok = ReadList(peer) == text;
        peer.Send(FileRequest("Bin\\big.dll"));
        good[i] = list_ok && peer.Read(5 + 40000) == FileReply(BigContent());
      } catch (const std::exception&) {
        good[i] = 0;
      }
    });
  // All threads must be joined before the results are read and before the locals they hold by
  // reference go away.
  for (std::thread& client : clients) client.join();
  for (size_t i = 0; i < good.size(); ++i) EXPECT_TRUE(good[i]) << "client " << i;
}

TEST_F(ServerTest, ClosesIdleConnectionsAfterTheLimit) {
  Start({"--idle-seconds", "1"});
  RawPeer idle(server_->port());
  RawPeer half_request(server_->port());
  // Only two of the four length bytes: a request begun but never finished must not keep its
  // connection open past the limit.
  half_request.Send(std::string("\0\0", 2));
  EXPECT_TRUE(idle.ClosedByServer(seconds(5)));
  EXPECT_TRUE(half_request.ClosedByServer(seconds(5)));
  RawPeer fresh(server_->port());
  fresh.Send(FileRequest("abc.txt"));
  EXPECT_EQ(fresh.Read(8), FileReply("abc"));
}

// Sending from a file to a client that has gone raises SIGPIPE, which must not end the server.
TEST_F(ServerTest, FileRequestsClosedAtOnceLeaveTheServerRunning) {
  // Large enough that the server is likely to be still sending when each peer, destroyed at the
  // end of its loop pass, closes its socket.
  Write("Bin/huge.bin", std::string(8 * 1024 * 1024, 'x'));
  Start();
  for (int i = 0; i < 20; ++i) {
    RawPeer gone(server_->port());
    gone.Send(FileRequest("Bin\\huge.bin"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Signal 0 delivers nothing and only asks whether the process exists; the request after it shows
  // that the server still answers.
  EXPECT_EQ(kill(server_->pid(), 0), 0) << "the server has ended";
  RawPeer peer(server_->port());
  peer.Send(FileRequest("abc.txt"));
  EXPECT_EQ(peer.Read(8), FileReply("abc"));
}

// Idle connections beyond what the server keeps comfortably end within seconds, not at the
// configured limit, so those with requests still get descriptors.
TEST_F(ServerTest, ManyIdleConnectionsEndSooner) {
  // At 600 s the configured limit cannot be what closes connections within the 15 s waited below.
  Start({"--idle-seconds", "600"});
  // Held by pointer because a RawPeer contains an asio::io_context, which can be neither copied
  // nor moved.
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawPeer>(server_->port()));
  const auto closed = [&] {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find("idle for 5 s"); at != std::string::npos;
         at = log.find("idle for 5 s", at + 1)) {
      ++n;
    }
    return n;
  };
  // With 300 connections open and 256 allowed to stay, at least 44 must be logged as closed.
  EXPECT_TRUE(test_support::Eventually([&] { return closed() >= 300 - 256; }, 15000))
      << closed() << " closed";
  RawPeer peer(server_->port());
  peer.Send(FileRequest("abc.txt"));
  EXPECT_EQ(peer.Read(8), FileReply("abc"));
}

TEST_F(ServerTest, BadRequestsCloseOnlyTheirOwnConnection) {
  Start();
  // The first two send a single body byte after a large length, so the server has to refuse on the
  // length alone instead of waiting for the rest. Adding '\x00' as a char appends a real zero
  // byte, which a string literal would lose.
  const std::string bad_requests[] = {
      BigEndian(0x7FFFFFFF) + '\x01',  // oversize length
      BigEndian(1025 + 1) + '\x01',    // one byte over the name bound
      BigEndian(0),                    // no command byte
      BigEndian(0xFFFFFFFF),           // negative length
      BigEndian(2) + '\x00' + 'x',     // list request with an argument
      BigEndian(1) + '\x07',           // unknown command
  };
  // Opened before the bad requests and used after each one, so harm to another connection shows at
  // the request that caused it.
  RawPeer bystander(server_->port());
  for (const std::string& request : bad_requests) {
    RawPeer peer(server_->port());
    peer.Send(request);
    EXPECT_TRUE(peer.ClosedByServer(seconds(5))) << request.size();
    bystander.Send(FileRequest("abc.txt"));
    EXPECT_EQ(bystander.Read(8), FileReply("abc"));
  }
  EXPECT_NE(Log().find("bad request"), std::string::npos) << Log();
}

TEST_F(ServerTest, RebuildsTheListWhenAFileChanges) {
  Start();
  RawPeer peer(server_->port());
  peer.Send(ListRequest());
  EXPECT_EQ(ReadList(peer), ExpectedText("0|"));
  // One file grows from 3 to 4 bytes and another appears while the connection stays open; the next
  // list and file reply must both show the new state.
  Write("abc.txt", "abcd");
  Write("Bin/new.txt", "");
  peer.Send(ListRequest());
  EXPECT_EQ(ReadList(peer), "0|\r\nBin\\big.dll|40000|" + Digest(BigContent()) +
                                "|32\r\nBin\\new.txt|0|" + kEmptyDigest + "|32\r\nabc.txt|4|" +
                                Digest("abcd") + "|32\r\nempty.dat|0|" + kEmptyDigest + "|32\r\n");
  peer.Send(FileRequest("abc.txt"));
  EXPECT_EQ(peer.Read(9), FileReply("abcd"));
}

}  // namespace
}  // namespace upgrade_server::testing
