// The running server under attack from the network: statements that once crashed it, floods of
// connections before login, endless statements, idle and surplus connections, forged log lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <asio.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "attendance/download_sql.h"
#include "dataserver/client/client.h"
#include "dataserver/tests/server_fixture.h"
#include "dataserver/wire/messages.h"
#include "tests/support/eventually.h"
#include "tests/support/scratch_folder.h"

namespace dataserver {
namespace {

using testing::RunDataserver;
using testing::ServerProcess;
using Clock = std::chrono::steady_clock;

// The recursive part has no end condition, so count(*) never gets its last row. The query ends
// only when something stops it from outside.
constexpr const char* kEndless =
    "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n";

class AttackTest : public testing::ServerFixture {
 protected:
  // True while the server process runs.
  bool Alive() { return !server_->child().WaitForExit(std::chrono::milliseconds(0)); }

  // The server's resident memory in KiB, now (VmRSS) or at its peak (VmHWM), from /proc.
  long ResidentKib(const std::string& field = "VmRSS:") {
    std::ifstream status("/proc/" + std::to_string(server_->child().id()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
  }

  // A shapes file of the given lines, as the options that admit it.
  std::vector<std::string> AllowSql(const std::vector<std::string>& shapes) {
    const std::string path = scratch_.Path("allowed.sql");
    std::ofstream out(path, std::ios::binary);
    for (const std::string& shape : shapes) out << shape << "\n";
    return {"--allow-sql", path};
  }

  // Counts the entries in the server process's own descriptor folder, so sockets held by this test
  // program are not included.
  size_t OpenDescriptors() {
    const auto folder = "/proc/" + std::to_string(server_->child().id()) + "/fd";
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
  }

  // How long a fresh login and one query take.
  Clock::duration TimeLoginAndQuery() {
    // The clock covers connecting, logging in and the answer, so a delay in any of them shows.
    const auto start = Clock::now();
    Client client;
    client.Connect(Options());
    EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
    return Clock::now() - start;
  }
};

// Gives the client error's code and message, or 0 and an empty text when the action succeeds.
// Other exceptions pass through and fail the test.
std::pair<int32_t, std::string> Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const ClientError& e) {
    return {e.code(), e.what()};
  }
  return {0, ""};
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

long Milliseconds(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

TEST_F(AttackTest, TokenizerPointerStatementsGetACleanErrorAndTheServerLives) {
  StartServer();
  Client client;
  client.Connect(Options());
  // Both statements go through one client, so the second also shows that the link survived the
  // first refusal.
  for (const char* sql : {"SELECT hex(fts3_tokenizer('simple', cast('AAAAAAAA' as blob)))",
                          "SELECT token FROM fts3tokenize WHERE input='x'"}) {
    SCOPED_TRACE(sql);
    const auto [code, message] = Failure([&] { client.Query(sql); });
    EXPECT_EQ(code, kErrorSql);
    EXPECT_NE(message.find("not allowed to clients"), std::string::npos) << message;
    EXPECT_TRUE(client.IsConnected());
  }
  EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
  EXPECT_TRUE(Alive());
}

TEST_F(AttackTest, FramesBeforeLoginAreSmallSoAFloodCostsLittle) {
  StartServer();
  const long before = ResidentKib();
  asio::io_context io;
  const asio::ip::tcp::endpoint server{asio::ip::make_address("127.0.0.1"), server_->port()};
  std::vector<asio::ip::tcp::socket> flood;
  // Each announces a frame of the largest size, then waits.
  const std::array<uint8_t, kFrameHeaderBytes> largest = {0x00, 0x40, 0x00, 0x00};
  for (int i = 0; i < 300; ++i) {
    flood.emplace_back(io).connect(server);
    asio::write(flood.back(), asio::buffer(largest));
  }
  // Each is answered, or dropped first for a newer one while too many wait to log in.
  ASSERT_TRUE(test_support::Eventually(
      [&] {
        const std::string log = ServerLog();
        return Count(log, "bytes before login") + Count(log, "dropped for a newer connection") >=
               300;
      },
      10000))
      << "the server did not answer all 300 announcements";
  const long during = ResidentKib();
  const auto login = TimeLoginAndQuery();
  std::cout << "resident memory: " << before << " KiB before, " << during
            << " KiB with 300 connections announcing 4 MiB; a login and a query took "
            << Milliseconds(login) << " ms\n";
  EXPECT_LT(during - before, 32 * 1024) << "KiB grown";
  EXPECT_LT(login, std::chrono::seconds(1));
  EXPECT_TRUE(Alive());
}

TEST_F(AttackTest, AnEndlessStatementHoldsOnlyItsOwnClientAndEndsAtItsLimit) {
  StartServer({"--statement-seconds", "3"});
  // The code is atomic, but the message is a plain string, so both are checked only after the join
  // below.
  std::atomic<int32_t> code{-1};
  std::string message;
  std::thread endless([&] {
    Client client;
    client.Connect(Options());
    auto [c, m] = Failure([&] { client.Query(kEndless); });
    message = m;
    code = c;
  });
  // While it runs, others log in and are answered at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The statement has had 300 ms of its 3 s to get going, so these logins run beside it. Each must
  // finish within a second, which waiting for the statement to end would exceed.
  for (int i = 0; i < 3; ++i) {
    const auto took = TimeLoginAndQuery();
    EXPECT_LT(took, std::chrono::seconds(1)) << Milliseconds(took) << " ms";
  }
  // Returns only once the server has ended the statement; nothing on the client side stops it.
  endless.join();
  EXPECT_EQ(code, kErrorSql);
  EXPECT_NE(message.find("longer than its limit of 3 s"), std::string::npos) << message;
  EXPECT_TRUE(Alive());
}

TEST_F(AttackTest, SigtermEndsTheServerDuringAnEndlessStatement) {
  StartServer();
  Client client;
  client.Connect(Options());
  // Failure catches the error raised when the server goes away under the query. Left uncaught in a
  // thread, it would end the whole test program.
  std::thread endless([&] { Failure([&] { client.Query(kEndless); }); });
  ASSERT_TRUE(test_support::Eventually(
      [&] { return ServerLog().find("logged in") != std::string::npos; }, 5000))
      << "the client never logged in";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The statement was given time to start, so the signal finds the server busy.
  const auto start = Clock::now();
  kill(server_->child().id(), SIGTERM);
  const auto status = server_->child().WaitForExit(std::chrono::seconds(5));
  std::cout << "ended " << Milliseconds(Clock::now() - start) << " ms after SIGTERM\n";
  // An empty status means the process was still running after 5 s, and it does not equal 0 either.
  EXPECT_EQ(status, std::optional<int>(0)) << "not ended by itself within 5 s";
  // Joined after the server is gone, as the query has no other end.
  endless.join();
}

// Silent connections from several addresses, each opened again as soon as the server drops it.
class SilentFlood {
 public:
  SilentFlood(uint16_t port, int count) : port_(port) {
    for (int i = 0; i < count; ++i) sockets_.emplace_back(io_);
    for (size_t i = 0; i < sockets_.size(); ++i) Open(i);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SilentFlood() {
    io_.stop();
    thread_.join();
  }
  int reopened() const { return reopened_; }

 private:
  void Open(size_t i) {
    auto& socket = sockets_[i];
    std::error_code ignored;
    socket.close(ignored);
    socket.open(asio::ip::tcp::v4());
    const auto from = asio::ip::make_address_v4("127.0.0." + std::to_string(2 + i % 8));
    socket.bind({from, 0}, ignored);
    socket.async_connect({asio::ip::make_address("127.0.0.1"), port_},
                         [this, i](std::error_code error) {
                           if (error) return Again(i);
                           Read(i);
                         });
  }
  void Read(size_t i) {
    sockets_[i].async_read_some(asio::buffer(buffer_), [this, i](std::error_code error, size_t) {
      if (error) return Again(i);
      Read(i);
    });
  }
  void Again(size_t i) {
    ++reopened_;
    Open(i);
  }

  asio::io_context io_;
  uint16_t port_;
  std::vector<asio::ip::tcp::socket> sockets_;
  std::array<uint8_t, 512> buffer_{};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

TEST_F(AttackTest, ALegitimateClientLogsInWhileSilentConnectionsFloodTheServer) {
  std::ofstream(dir_ / "password") << "pw\n";
  StartServer({"--password-file", (dir_ / "password").string()});
  SilentFlood flood(server_->port(), 300);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int answered = 0;
  Clock::duration slowest{};
  for (int i = 0; i < 10; ++i) {
    const auto start = Clock::now();
    try {
      Client client;
      ConnectOptions options = Options("pw");
      options.timeout = std::chrono::seconds(3);
      client.Connect(options);
      if (client.Query("Select 1 ").rows.size() == 1 &&
          Clock::now() - start < std::chrono::seconds(3)) {
        ++answered;
      }
    } catch (const ClientError& e) {
      std::cout << "try " << i << ": " << e.what() << "\n";
    }
    slowest = std::max(slowest, Clock::now() - start);
  }
  std::cout << answered << " of 10 logins answered within 3 s while 300 silent connections were "
            << "held (" << flood.reopened() << " reopened after a drop); slowest "
            << Milliseconds(slowest) << " ms\n";
  EXPECT_GE(answered, 9);
  EXPECT_TRUE(Alive());
}

// A select of about 64 KiB of its own: an IN list of distinct numbers.
std::string InListStatement(int attacker, int n) {
  std::string sql = "select count(*) from TIMCDA where CDA002 in (";
  for (int k = 0; sql.size() < 64 * 1024 - 16; ++k) {
    sql += std::to_string(attacker * 1000000000LL + n * 100000LL + k) + ",";
  }
  sql.back() = ')';
  return sql;
}

// Four clients each send 256 distinct statements of 64 KiB, through the programs' shapes only,
// and through a site's shape that admits them; the server's peak memory stays small.
TEST_F(AttackTest, DistinctLargeStatementsCostBoundedMemory) {
  for (const bool admitted : {false, true}) {
    SCOPED_TRACE(admitted ? "the shape admitted" : "the programs' shapes only");
    // Under the address sanitizer freed memory is held back in quarantine; only a little of it
    // here, so the figure is the server's own.
    StartBareServer(admitted ? AllowSql({InListStatement(9, 9)}) : std::vector<std::string>{},
                    {{"ASAN_OPTIONS", "quarantine_size_mb=8"}});
    const long before = ResidentKib();
    std::atomic<int> answered{0}, refused{0};
    std::vector<std::thread> attackers;
    for (int a = 0; a < 4; ++a) {
      attackers.emplace_back([&, a] {
        Client client;
        client.Connect(Options());
        for (int n = 0; n < 256; ++n) {
          // A server that does not bound its memory is not let to take the machine's.
          if (n % 16 == 0 && ResidentKib() > 400 * 1024) break;
          if (Failure([&] { client.Query(InListStatement(a, n)); }).first == 0) {
            ++answered;
          } else {
            ++refused;
          }
        }
      });
    }
    for (auto& t : attackers) t.join();
    const long peak = ResidentKib("VmHWM:");
    std::cout << (admitted ? "shape admitted" : "programs' shapes") << ": resident memory "
              << before << " KiB before, peak " << peak
              << " KiB after 4 x 256 statements of 64 KiB (" << answered << " answered, " << refused
              << " refused)\n";
    EXPECT_EQ(answered + refused, 1024);
    EXPECT_LT(peak, 300 * 1024) << "KiB at the peak";
    EXPECT_EQ(Failure([&] { TimeLoginAndQuery(); }).first, 0);
  }
}

// One function call asked to make a text of 2 GiB: refused by shape, and where a site's shape
// admits it, stopped by the bound on a value's size long before the request's limit; SIGTERM
// ends the server at once while 40 clients keep sending it.
TEST_F(AttackTest, AHugeFunctionResultEndsWithinTheLimitAndSigtermWithinTwoSeconds) {
  const std::string printf_call = "select printf('%.*c',2147483647,'x')";
  for (const bool admitted : {false, true}) {
    SCOPED_TRACE(admitted ? "the shape admitted" : "the programs' shapes only");
    std::vector<std::string> extra = {"--statement-seconds", "5"};
    if (admitted) {
      for (const auto& o : AllowSql({"select printf('%d', 1, 'y')"})) extra.push_back(o);
    }
    StartBareServer(extra);
    std::atomic<bool> stop{false}, killed{false};
    std::atomic<long> slowest_ms{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 40; ++i) {
      clients.emplace_back([&] {
        Client client;
        if (Failure([&] { client.Connect(Options()); }).first != 0) return;
        while (!stop) {
          const auto start = Clock::now();
          const auto [code, message] = Failure([&] { client.Query(printf_call); });
          if (killed) return;
          EXPECT_EQ(code, kErrorSql) << message;
          const long took = Milliseconds(Clock::now() - start);
          if (took > slowest_ms) slowest_ms = took;
          ++calls;
        }
      });
    }
    // No ASSERT until the clients are joined: a thread left running would end the test binary.
    EXPECT_TRUE(test_support::Eventually([&] { return calls > 200; }, 20000))
        << calls << " calls answered";
    Clock::duration good = std::chrono::hours(1);
    EXPECT_EQ(Failure([&] { good = TimeLoginAndQuery(); }).first, 0);
    const auto start = Clock::now();
    killed = true;
    kill(server_->child().id(), SIGTERM);
    const auto status = server_->child().WaitForExit(std::chrono::seconds(2));
    const long ended = Milliseconds(Clock::now() - start);
    stop = true;
    for (auto& t : clients) t.join();
    std::cout << (admitted ? "shape admitted" : "programs' shapes") << ": " << calls
              << " printf calls by 40 clients, slowest answered in " << slowest_ms
              << " ms; a good login and query took " << Milliseconds(good) << " ms; ended " << ended
              << " ms after SIGTERM\n";
    EXPECT_LT(slowest_ms, 5000);
    EXPECT_LT(good, std::chrono::seconds(1));
    EXPECT_EQ(status, std::optional<int>(0)) << "not ended within 2 s of SIGTERM";
    server_.reset();
  }
}

// The only writes are the programs' procedure calls and statements, each bounded in size, so no
// client makes the write-ahead log large.
TEST_F(AttackTest, NoClientGrowsTheWriteAheadLog) {
  StartServer({"--statement-seconds", "5"});
  Client client;
  client.Connect(Options());
  // 60 MB in one statement, where nothing bounds a value or a statement.
  const std::string huge_insert =
      "insert into SYSLOG(LOG002, LOG004) with recursive n(i) as (select 1 union all select i + 1 "
      "from n where i < 500) select 'x', hex(zeroblob(60000)) from n";
  EXPECT_EQ(Failure([&] { client.Execute(huge_insert); }).first, kErrorSql);
  const std::string big(1000 * 1000, 'x');
  const std::vector<Param> big_row = {{"LOG002", big},
                                      {"LOG004", big},
                                      {"LOG005", int64_t{1}},
                                      {"LOG006", std::string("x")},
                                      {"LOG007", std::string("x")}};
  EXPECT_EQ(
      Failure([&] { client.Execute(std::string(attendance::sql::kInsertSysLog), big_row); }).first,
      kErrorSql);
  // Rows near the largest size a row may have, many times over the log's bound.
  const std::vector<Param> row = {{"LOG002", std::string(30000, 'y')},
                                  {"LOG004", std::string(30000, 'z')},
                                  {"LOG005", int64_t{1}},
                                  {"LOG006", std::string("x")},
                                  {"LOG007", std::string("x")}};
  for (int i = 0; i < 400; ++i) client.Execute(std::string(attendance::sql::kInsertSysLog), row);
  const auto wal = std::filesystem::file_size(db_ + "-wal");
  std::cout << "write-ahead log: " << wal / 1024 << " KiB after 400 rows of 60 KB\n";
  EXPECT_LE(wal, 17u * 1024 * 1024);
}

TEST_F(AttackTest, IdleConnectionsEndAndTheClientOpensANewLink) {
  StartServer({"--idle-seconds", "1"});
  Client client;
  client.Connect(Options());
  EXPECT_TRUE(client.IsConnected());
  ASSERT_TRUE(test_support::Eventually(
      [&] { return ServerLog().find("closed, idle for 1 s") != std::string::npos; }, 5000))
      << ServerLog();
  // The next command finds the link gone, as after any dropped link: the download's connection
  // repeats a reading command on a new link and opens one for the command after a writing one.
  EXPECT_EQ(Failure([&] { client.Query("Select 1 "); }).first, kErrorLinkLost);
  EXPECT_FALSE(client.IsConnected());
  // The same Client object can connect again after losing its link.
  client.Connect(Options());
  EXPECT_EQ(client.Query("Select 1 ").rows.size(), 1u);
}

TEST_F(AttackTest, ConnectionsBeyondTheLimitAreTurnedAwayWithALogLine) {
  StartServer({"--max-connections", "3"});
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<Client>());
    clients.back()->Connect(Options());
  }
  Client extra;
  // Any error will do here; the log line says why the connection was turned away.
  EXPECT_NE(Failure([&] { extra.Connect(Options()); }).first, 0);
  EXPECT_NE(ServerLog().find("connection limit of 3 reached"), std::string::npos) << ServerLog();
  // Destroying the last client closes its link and frees one of the three places.
  clients.pop_back();
  // The server notices the closed link in its own time, so the login is repeated until it
  // succeeds. The attempt that does leaves extra connected for the query below.
  EXPECT_TRUE(test_support::Eventually(
      [&] { return Failure([&] { extra.Connect(Options()); }).first == 0; }, 5000));
  EXPECT_EQ(extra.Query("Select 1 ").rows.size(), 1u);
}

TEST_F(AttackTest, ClosedSessionsGiveBackTheirDescriptors) {
  StartServer();
  // One session comes and goes first, so the baseline includes whatever the server keeps open
  // after serving its first client.
  TimeLoginAndQuery();
  const size_t baseline = OpenDescriptors();
  {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 30; ++i) {
      clients.push_back(std::make_unique<Client>());
      clients.back()->Connect(Options());
      clients.back()->Query("select count(*) from TIMCDA");
    }
    // More than 30 extra descriptors for 30 sessions means a session holds more than its socket,
    // so the check below covers those others too.
    EXPECT_GT(OpenDescriptors(), baseline + 30);
  }
  EXPECT_TRUE(test_support::Eventually([&] { return OpenDescriptors() <= baseline; }, 5000))
      << OpenDescriptors() << " open, " << baseline << " before";
}

TEST_F(AttackTest, NamesFromClientsCannotForgeLogLines) {
  StartServer();
  Client client;
  client.Connect(Options());
  const std::string name = std::string("x\ndataserver: forged line\0tail", 30);
  EXPECT_EQ(Failure([&] { client.DescribeProcedure(name); }).first, kErrorSql);
  const std::string log = ServerLog();
  EXPECT_EQ(log.find("\ndataserver: forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\0'), std::string::npos);
  EXPECT_NE(log.find("procedure \"x\\x0adataserver: forged line"), std::string::npos) << log;
}

TEST_F(AttackTest, AnEmptyPasswordFileOrAnUnwritableDatabaseStopsTheStart) {
  const std::string empty = scratch_.Path("empty-password");
  // The file exists but its only line is empty, which counts as holding no password.
  std::ofstream(empty) << "\n";
  EXPECT_EQ(RunDataserver(
                {"serve", "--db", db_, "--listen", "127.0.0.1:0", "--password-file", empty}, log_),
            1);
  EXPECT_NE(ServerLog().find("holds no password"), std::string::npos) << ServerLog();
  // File permissions do not bind root, so the rest could not fail as expected; the checks above
  // have already run.
  if (geteuid() == 0) GTEST_SKIP() << "root writes a read-only file all the same";
  // Replaces the whole mode with read-only, so the server can open the database but not write it.
  std::filesystem::permissions(
      db_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(RunDataserver({"serve", "--db", db_, "--listen", "127.0.0.1:0"}, log_), 1);
  EXPECT_NE(ServerLog().find("cannot write the database"), std::string::npos) << ServerLog();
}

}  // namespace
}  // namespace dataserver
