// The network binding against the served terminal over real loopback sockets: TCP and UDP, the
// communication key, direct and chunked reads, the record layouts (the 8-byte one through the
// user table), both checksum readings and free-sizes lengths, clearing, and terminals that
// misbehave or lie.
#include "attendance/terminal/network/network_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/terminal/network_server.h"
#include "sim/terminal/tests/network_read.h"
#include "tests/support/case_name.h"

namespace sim {
namespace {

using attendance::network::ChecksumReading;
using attendance::network::NetworkSettings;
using attendance::network::NetworkTerminal;
using attendance::network::RecordLayout;
using attendance::network::Transport;
using sim::SimulatedPunch;
using ::testing::HasSubstr;

// Punch i gets its own enrolment number, so a lost, doubled or swapped record shows in a
// comparison. The remainders keep the dates valid: i = 65 gives 10065 at 2012-06-10 17:05:13.
// Calling it again with the same count gives equal punches, which is how the tests build what they
// expect.
std::vector<SimulatedPunch> Punches(int count) {
  std::vector<SimulatedPunch> punches;
  for (int i = 0; i < count; ++i)
    punches.push_back({std::to_string(10000 + i), 0, {2012, 6, 5 + i % 20, i % 24, i % 60, 13}});
  return punches;
}

sim::SimulatedTerminalConfig Config(std::vector<SimulatedPunch> punches) {
  sim::SimulatedTerminalConfig config;
  config.punches = std::move(punches);
  return config;
}

struct TransferCase {
  const char* name;
  Transport transport;
  RecordLayout layout;
  int punches;
  // In bytes, as the rows use it: those named InChunks set 0, and those named AtOnce hold less
  // than their limit, such as 30 records of 40 bytes, 1,200 against 4096.
  std::size_t direct_limit;
  // The two defaults let most rows stop at the limit. Initialisation goes by position, so a row
  // that sets the checksum reading has to spell out the free sizes as well.
  std::size_t free_sizes = attendance::network::kFreeSizesFaceSize;
  ChecksumReading checksum_reading = ChecksumReading::kTerminal;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the bytes of the struct.
void PrintTo(const TransferCase& c, std::ostream* out) {
  *out << c.name;
}

class NetworkTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(NetworkTransfer, ReadsEveryRecordAndClears) {
  const auto& param = GetParam();
  ServeOptions options;
  options.layout = param.layout;
  options.direct_limit = param.direct_limit;
  options.free_sizes = param.free_sizes;
  options.checksum_reading = param.checksum_reading;
  // Port 0 lets the system choose a free port, which the test then asks of the server, so tests
  // running side by side do not collide.
  NetworkTerminalServer server("127.0.0.1", 0, Config(Punches(param.punches)), options);
  server.Start();
  NetworkSettings settings;
  settings.transport = param.transport;
  NetworkTerminal terminal(settings);

  const Read read = ReadAll(terminal, server.Port());
  // Nothing below means anything without an open link, so this one check ends the test, giving the
  // terminal's own reason.
  ASSERT_TRUE(read.opened) << terminal.LastFailure();
  EXPECT_EQ(read.count, param.punches);
  EXPECT_TRUE(read.loaded) << terminal.LastFailure();
  // Compares content and order. ReadAll puts 0 in the second field of each punch, as Punches does,
  // so whole punches can be equal.
  EXPECT_EQ(read.records, Punches(param.punches));
  EXPECT_TRUE(terminal.ClearRecords(1));
  EXPECT_TRUE(terminal.FinishDownload(1));
  // Undoes the SetEnabled(1, false) of ReadAll, which also left the link open for these closing
  // steps.
  EXPECT_TRUE(terminal.SetEnabled(1, true));
  EXPECT_TRUE(terminal.Close());
  // Asked of the server itself: a true answer from ClearRecords would not prove that the records
  // are gone.
  EXPECT_TRUE(server.Punches().empty());
  EXPECT_EQ(terminal.LastFailure(), "");
}

// The rows cross transport, layout and way of reading. The largest TCP reads carry 3500 records of
// 40 bytes, 140,000 bytes, and the largest UDP read 2000 of them, 80,000 bytes. TcpNoRecords
// requires a load of nothing to succeed with a count of 0, not the -1 that stands for no count.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkTransfer,
    ::testing::Values(
        TransferCase{"TcpFortyBytesInChunks", Transport::kTcp, RecordLayout::k40, 3500, 0},
        TransferCase{"TcpFortyBytesAtOnce", Transport::kTcp, RecordLayout::k40, 30, 4096},
        TransferCase{"TcpSixteenBytes", Transport::kTcp, RecordLayout::k16, 100, 0},
        // The records carry user serial numbers; the user table gives the enrolment numbers.
        TransferCase{"TcpEightBytesInChunks", Transport::kTcp, RecordLayout::k8, 100, 0},
        TransferCase{"TcpEightBytesAtOnce", Transport::kTcp, RecordLayout::k8, 5, 1024},
        TransferCase{"UdpEightBytes", Transport::kUdp, RecordLayout::k8, 300, 0},
        TransferCase{"TcpNoRecords", Transport::kTcp, RecordLayout::k40, 0, 0},
        TransferCase{"UdpFortyBytesInChunks", Transport::kUdp, RecordLayout::k40, 2000, 0},
        TransferCase{"UdpSixteenBytesAtOnce", Transport::kUdp, RecordLayout::k16, 20, 1024},
        TransferCase{"OlderFirmwareFreeSizes", Transport::kTcp, RecordLayout::k40, 30, 1024,
                     attendance::network::kFreeSizesMinSize},
        TransferCase{"RepliesOfThePlainReading", Transport::kTcp, RecordLayout::k40, 3500, 0,
                     attendance::network::kFreeSizesFaceSize, ChecksumReading::kPlain},
        TransferCase{"UdpRepliesOfThePlainReading", Transport::kUdp, RecordLayout::k16, 500, 0,
                     attendance::network::kFreeSizesMinSize, ChecksumReading::kPlain}),
    test_support::CaseName());

struct KeyCase {
  const char* name;
  std::uint32_t terminal_key;
  std::uint32_t our_key;
  bool opens;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class CommunicationKey : public ::testing::TestWithParam<KeyCase> {};

// With a wrong key ReadAll returns right after the open, so the expected number of records drops
// from 2 to 0.
TEST_P(CommunicationKey, OpensOnlyWithTheTerminalsKey) {
  ServeOptions options;
  options.comm_key = GetParam().terminal_key;
  NetworkTerminalServer server("127.0.0.1", 0, Config(Punches(2)), options);
  server.Start();
  NetworkSettings settings;
  settings.comm_key = GetParam().our_key;
  std::vector<std::string> failures;
  NetworkTerminal terminal(settings, [&](const std::string& line) { failures.push_back(line); });
  const Read read = ReadAll(terminal, server.Port());
  EXPECT_EQ(read.opened, GetParam().opens);
  EXPECT_EQ(read.records.size(), GetParam().opens ? 2u : 0u);
  if (!GetParam().opens) {
    // ElementsAre with one matcher also demands exactly one reported line, so a refusal reported
    // twice would fail the test.
    EXPECT_THAT(failures, ::testing::ElementsAre(HasSubstr("communication key")));
    // A clear on a link that did not open has to answer false, and the server's two punches show
    // that nothing got through.
    EXPECT_FALSE(terminal.ClearRecords(1));
    EXPECT_EQ(server.Punches().size(), 2u);
  }
}

// Key 0 stands for no key on either side: NoneSet opens with 0 on both, while Missing leaves ours
// at 0 against a terminal that has one. The wrong key differs only in its last digit.
INSTANTIATE_TEST_SUITE_P(Table, CommunicationKey,
                         ::testing::Values(KeyCase{"NoneSet", 0, 0, true},
                                           KeyCase{"Right", 123456, 123456, true},
                                           KeyCase{"Wrong", 123456, 123457, false},
                                           KeyCase{"Missing", 123456, 0, false}),
                         test_support::CaseName());

struct MisbehaviourCase {
  const char* name;
  Transport transport;
  Misbehaviour misbehaviour;
  // Part of the text that LastFailure must hold, so each row proves that the load failed for its
  // own reason and not for some other.
  const char* failure;
};

void PrintTo(const MisbehaviourCase& c, std::ostream* out) {
  *out << c.name;
}

class MisbehavingTerminal : public ::testing::TestWithParam<MisbehaviourCase> {};

// The read fails, the link ends, and nothing later reaches the terminal: its records stay.
TEST_P(MisbehavingTerminal, FailsTheLoadAndKeepsItsRecords) {
  ServeOptions options;
  options.misbehaviour = GetParam().misbehaviour;
  NetworkTerminalServer server("127.0.0.1", 0, Config(Punches(50)), options);
  server.Start();
  NetworkSettings settings;
  settings.transport = GetParam().transport;
  // Bounds the wait of the stall rows, which end only when this time has run out.
  settings.reply_timeout = std::chrono::milliseconds(300);
  std::vector<std::string> failures;
  NetworkTerminal terminal(settings, [&](const std::string& line) { failures.push_back(line); });

  const Read read = ReadAll(terminal, server.Port());
  ASSERT_TRUE(read.opened);
  // The open and the count succeed before the fault shows, so these rows test a failure in the
  // load and not in the connection.
  EXPECT_EQ(read.count, 50);
  EXPECT_FALSE(read.loaded);
  EXPECT_THAT(terminal.LastFailure(), HasSubstr(GetParam().failure));
  // The whole read reports one line, and it names the terminal by its address.
  EXPECT_THAT(failures, ::testing::ElementsAre(HasSubstr("terminal 127.0.0.1:")));
  // The failed load has ended the link, so the calls that would normally follow a download answer
  // false. The count on the server confirms that the clear did not arrive.
  EXPECT_FALSE(terminal.ClearRecords(1));
  EXPECT_FALSE(terminal.SetEnabled(1, true));
  EXPECT_FALSE(terminal.Close());
  EXPECT_EQ(server.Punches().size(), 50u);

  // The next download finds the terminal well again.
  NetworkTerminal again(settings);
  // A new client on the same server gets all 50 records, which shows that the misbehaviour was
  // spent on the first download.
  EXPECT_EQ(ReadAll(again, server.Port()).records.size(), 50u) << again.LastFailure();
}

INSTANTIATE_TEST_SUITE_P(
    Table, MisbehavingTerminal,
    ::testing::Values(
        MisbehaviourCase{"TcpDropMidRead", Transport::kTcp, Misbehaviour::kDropMidRead,
                         "cut short"},
        MisbehaviourCase{"TcpStall", Transport::kTcp, Misbehaviour::kStall, "no answer within"},
        MisbehaviourCase{"TcpBadChecksum", Transport::kTcp, Misbehaviour::kBadChecksum, "checksum"},
        MisbehaviourCase{"UdpStall", Transport::kUdp, Misbehaviour::kStall, "no answer within"},
        MisbehaviourCase{"UdpBadChecksum", Transport::kUdp, Misbehaviour::kBadChecksum,
                         "checksum"}),
    test_support::CaseName());

struct HostileCase {
  const char* name;
  Transport transport;
  Misbehaviour misbehaviour;
  // The open itself asks for the free sizes, so a stall or refusal there, or an impossible count
  // among them, already fails it. The prepared size, foreign session and slow rows fail later, in
  // the load.
  bool opens;  // false: the open itself fails, the cycle's "cannot connect" path
  const char* failure;
  std::size_t free_sizes = attendance::network::kFreeSizesFaceSize;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileTerminal : public ::testing::TestWithParam<HostileCase> {};

// A terminal that stalls, refuses, lies about its size, answers for another session or ever so
// slowly fails its download within a bounded time and memory, and keeps its records.
TEST_P(HostileTerminal, FailsItsDownloadInBoundedTime) {
  const auto& param = GetParam();
  ServeOptions options;
  options.misbehaviour = param.misbehaviour;
  options.direct_limit = 0;
  options.free_sizes = param.free_sizes;
  NetworkTerminalServer server("127.0.0.1", 0, Config(Punches(200)), options);
  server.Start();
  NetworkSettings settings;
  settings.transport = param.transport;
  // Limits the wait for a single reply. It ends the stalls, but not the slow terminal, whose
  // packets each arrive in time; that one needs the overall limits below.
  settings.reply_timeout = std::chrono::milliseconds(400);
  // The slow terminal answers every packet in time, but takes about 6 s for its records.
  settings.wait_budget = std::chrono::milliseconds(500);
  // Over 200 records, 1000 microseconds each come to 200 ms; with the budget of 500 ms that is 700
  // ms, far below what the slow terminal needs.
  settings.wait_per_entry = std::chrono::microseconds(1000);
  std::vector<std::string> failures;
  NetworkTerminal terminal(settings, [&](const std::string& line) { failures.push_back(line); });

  // The steady clock is not moved by changes to the system time, which could otherwise falsify the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  const Read read = ReadAll(terminal, server.Port());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(read.opened, param.opens);
  EXPECT_FALSE(read.loaded);
  // When the open fails, ReadAll returns before asking for the count, which leaves the -1 that
  // Read starts with.
  EXPECT_EQ(read.count, param.opens ? 200 : -1);
  EXPECT_THAT(terminal.LastFailure(), HasSubstr(param.failure));
  EXPECT_THAT(failures, ::testing::ElementsAre(HasSubstr(param.failure)));
  // Half of the 6 s or so that the slow terminal would need, so a download that merely ran to its
  // end fails here.
  EXPECT_LT(took, std::chrono::seconds(3)) << "the download was not ended in time";
  EXPECT_FALSE(terminal.ClearRecords(1));
  EXPECT_EQ(server.Punches().size(), 200u);

  // Once: the next download finds the terminal well again.
  NetworkTerminal again(settings);
  // Uses the same tight limits, so the second download must also run at normal speed, and it
  // compares the records themselves, not just their number.
  EXPECT_EQ(ReadAll(again, server.Port()).records, Punches(200)) << again.LastFailure();
}

// The expected texts hold the claimed figures, which pins how they are read: 4294967233 appears
// only if the size is kept unsigned, since as a signed 32-bit value it would be -63.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileTerminal,
    ::testing::Values(
        HostileCase{"TcpStallAtFreeSizes", Transport::kTcp, Misbehaviour::kStallAtFreeSizes, false,
                    "no answer within"},
        HostileCase{"UdpStallAtFreeSizes", Transport::kUdp, Misbehaviour::kStallAtFreeSizes, false,
                    "no answer within"},
        HostileCase{"RefusedFreeSizes", Transport::kTcp, Misbehaviour::kRefuseFreeSizes, false,
                    "refused to tell its free sizes"},
        HostileCase{"TcpHugeCount", Transport::kTcp, Misbehaviour::kHugeCount, false,
                    "claims 107374181 records"},
        HostileCase{"UdpHugeCountShortFreeSizes", Transport::kUdp, Misbehaviour::kHugeCount, false,
                    "claims 107374181 records", attendance::network::kFreeSizesMinSize},
        HostileCase{"TcpHugePreparedSize", Transport::kTcp, Misbehaviour::kHugePreparedSize, true,
                    "prepared 4294967233 bytes"},
        HostileCase{"UdpHugePreparedSize", Transport::kUdp, Misbehaviour::kHugePreparedSize, true,
                    "prepared 4294967233 bytes"},
        HostileCase{"TcpForeignSession", Transport::kTcp, Misbehaviour::kForeignSession, true,
                    "reply of session"},
        HostileCase{"UdpForeignSession", Transport::kUdp, Misbehaviour::kForeignSession, true,
                    "reply of session"},
        HostileCase{"TcpSlow", Transport::kTcp, Misbehaviour::kSlow, true, "took more than"},
        HostileCase{"UdpSlow", Transport::kUdp, Misbehaviour::kSlow, true, "took more than"}),
    test_support::CaseName());

// A plain TEST can share the suite name, because the parameterised cases run as
// Table/HostileTerminal. The time limits keep their defaults here, and the expected failure text
// proves that the request ended the read.
TEST(HostileTerminal, AStopRequestEndsTheDownloadAtOnce) {
  ServeOptions options;
  options.misbehaviour = Misbehaviour::kSlow;
  options.direct_limit = 0;
  NetworkTerminalServer server("127.0.0.1", 0, Config(Punches(200)), options);
  server.Start();
  // Written by the stopper thread and read through the callback, hence atomic. It is declared
  // before the terminal, whose settings refer to it, and so outlives it.
  std::atomic<bool> stop = false;
  NetworkSettings settings;
  settings.stop_requested = [&] { return stop.load(); };
  NetworkTerminal terminal(settings);
  std::thread stopper([&] {
    // Gives the read time to get under way before the request comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const Read read = ReadAll(terminal, server.Port());
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before the function ends, since destroying a joinable thread terminates the program.
  // For the same reason no ASSERT may stand above this line: it would return early and skip the
  // join.
  stopper.join();
  EXPECT_FALSE(read.loaded);
  EXPECT_THAT(terminal.LastFailure(), HasSubstr("stopped on request"));
  // Counts from before the open, so it includes the stopper's 300 ms and leaves about 1.7 s for
  // noticing the request.
  EXPECT_LT(took, std::chrono::seconds(2)) << "the stop request was not noticed in time";
  EXPECT_EQ(server.Punches().size(), 200u);
}

TEST(NetworkTerminalUsers, ASerialNumberMissingFromTheUserTableStandsForItselfAndSaysSo) {
  ServeOptions options;
  options.layout = RecordLayout::k8;
  options.misbehaviour = Misbehaviour::kUserMissing;
  auto punches = Punches(3);
  // Makes four records of three users, so a serial number follows the user and not the position of
  // the record.
  punches.push_back(punches[0]);  // the first user punches again: still three users
  NetworkTerminalServer server("127.0.0.1", 0, Config(punches), options);
  server.Start();
  std::vector<std::string> failures;
  NetworkTerminal terminal({}, [&](const std::string& line) { failures.push_back(line); });
  const Read read = ReadAll(terminal, server.Port());
  ASSERT_TRUE(read.loaded) << terminal.LastFailure();
  auto expected = punches;
  // Only this record changes, from "10002" to its serial number. The fourth, again of the first
  // user, must still come out as 10000 through the user table.
  expected[2].enrolment_text = "3";  // the third user's serial number
  EXPECT_EQ(read.records, expected);
  // The load succeeds, yet one line is reported: the callback also carries notes on records that
  // were taken with a substitute.
  EXPECT_THAT(failures, ::testing::ElementsAre(HasSubstr(
                            "user serial numbers not in the user table, taken as enrolment "
                            "numbers: 3")));
}

TEST(NetworkTerminalLinks, NoTerminalListeningFailsTheOpen) {
  std::uint16_t port = 0;
  {
    // Constructed but not started, this server only obtains a port that was free. Leaving the
    // block gives it up, so nothing should be listening there when the open is tried.
    NetworkTerminalServer gone("127.0.0.1", 0, Config({}), {});
    port = gone.Port();
  }
  NetworkSettings settings;
  // Bounds the wait should the connection attempt get no answer at all instead of a refusal.
  settings.connect_timeout = std::chrono::milliseconds(500);
  NetworkTerminal terminal(settings);
  EXPECT_FALSE(terminal.Open({attendance::LinkKind::kNetwork, 1, "127.0.0.1", port}));
  EXPECT_THAT(terminal.LastFailure(), HasSubstr("cannot connect"));
  // No value rather than 0, so a failed open cannot be mistaken for an empty terminal; ReadAll
  // turns this into -1.
  EXPECT_EQ(terminal.RecordCount(1), std::nullopt);
}

TEST(NetworkTerminalLinks, SerialAndUsbAreNotReachedAndSaySo) {
  std::vector<std::string> failures;
  NetworkTerminal terminal({}, [&](const std::string& line) { failures.push_back(line); });
  EXPECT_FALSE(terminal.Open({attendance::LinkKind::kSerial, 1, "", 3}));
  EXPECT_FALSE(terminal.Open({attendance::LinkKind::kUsb, 4, "", 0}));
  // Must answer false without a line of its own: the list below allows exactly two, one for each
  // open. The serial text names machine and port, the USB text only the machine.
  EXPECT_FALSE(terminal.LoadRecords(1));
  EXPECT_THAT(failures,
              ::testing::ElementsAre(
                  "RS232/RS485 terminal 1 on port 3: not available, only TCP/IP terminals are "
                  "reached here",
                  "USB terminal 4: not available, only TCP/IP terminals are reached here"));
}

TEST(NetworkTerminalLinks, ARefusedLoadAnswersFalse) {
  auto config = Config(Punches(3));
  // This comes from the terminal's own configuration and not from a misbehaviour: the terminal
  // answers in order, but with a refusal, so the failure is a refused request and not a timeout.
  config.load_refused = true;
  NetworkTerminalServer server("127.0.0.1", 0, config, {});
  server.Start();
  // Without a callback the reason is still kept, and LastFailure is the way to get it.
  NetworkTerminal terminal;
  const Read read = ReadAll(terminal, server.Port());
  EXPECT_FALSE(read.loaded);
  EXPECT_THAT(terminal.LastFailure(), HasSubstr("refused to prepare"));
}

}  // namespace
}  // namespace sim
