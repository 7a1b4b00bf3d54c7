// The parallel mode against a demo HRM database on the real dataserver and terminals served over
// the network protocol on loopback: the same texts and rows as the one-terminal-per-tick cycle,
// both run through the download core, misbehaving terminals failing alone, a terminal in flight
// never taken twice, a worker's link reopened after the server came back, and the default cycle
// taking one terminal per tick.
#include "attendance/parallel_cycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <ostream>
#include <regex>

#include "attendance/download_core.h"
#include "attendance/shared_log_view.h"
#include "attendance/terminal/network/network_terminal.h"
#include "attendance/tests/cycle_fixture.h"
#include "sim/terminal/network_server.h"
#include "tests/support/case_name.h"

namespace attendance::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr int kWorkers = 4;
// A misbehaving terminal's replies are waited for this long.
constexpr auto kReplyTimeout = std::chrono::milliseconds(500);

// One served terminal: its device row (MAC001 = MAC002 = machine), punches and misbehaviour.
struct ServedTerminal {
  int machine = 0;
  EnrolmentMode mode = EnrolmentMode::kText;
  int punches = 0;
  sim::Misbehaviour misbehaviour = sim::Misbehaviour::kNone;
  bool listening = true;  // false: nobody listens at its port, the link is refused
};

// Everything a download leaves behind, in an order that does not depend on the workers'.
struct Outcome {
  std::vector<std::string> log;  // sorted
  Table syslog;
  Table punches;
  Table device_rows;
  Files copies;
  std::vector<std::size_t> left_on_terminals;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  for (const auto& line : o.log) *out << "\n  " << line;
  for (const auto& row : o.syslog) *out << "\n  " << row.at(1);
  *out << "\n  punches " << o.punches.size() << ", copies " << o.copies.size();
}

// Punch i of a terminal: card 10025 + i % 4 (the demo's employees), a second apart, in a minute of
// the terminal's own (the store keeps one punch per card and time).
SimulatedTerminalConfig Config(const ServedTerminal& t) {
  SimulatedTerminalConfig config;
  config.machine_number = t.machine;
  config.mode = t.mode;
  for (int i = 0; i < t.punches; ++i) {
    const std::string card = std::to_string(10025 + i % 4);
    config.punches.push_back(Punch(card, t.machine - 10, i % 60, 10025 + i % 4));
  }
  return config;
}

class ParallelCycleTest : public CycleFixture {
 protected:
  // The network binding as every worker (and the sequential cycle) uses it.
  static std::shared_ptr<AttendanceTerminal> NetworkBinding(
      std::chrono::milliseconds reply_timeout = kReplyTimeout) {
    network::NetworkSettings settings;
    settings.connect_timeout = settings.reply_timeout = reply_timeout;
    return std::make_shared<network::NetworkTerminal>(settings);
  }

  // The parallel mode over the fixture's database, its ticks selecting with selector_.
  std::unique_ptr<ParallelCycle> Cycle(
      int workers, ParallelCycle::MakeTerminal make = [] { return NetworkBinding(); }) {
    return std::make_unique<ParallelCycle>(selector_, host_, user_, shared_, clock_, kServiceCycle,
                                           workers, std::move(make));
  }

  // The download core as a host starts it, with the network binding and the fixture's clock.
  std::unique_ptr<DownloadCore> Core(int parallel) {
    CoreSettings settings{kServiceCycle, parallel,
                          [](DownloadView&, DownloadClock&, bool) { return NetworkBinding(); },
                          &clock_};
    auto core = DownloadCore::Start(host_, view_, std::move(settings));
    EXPECT_TRUE(core) << "the start-up check failed";
    return core;
  }

  // Device rows for the terminals, each due now, served on ports of their own.
  void Serve(const std::vector<ServedTerminal>& terminals) {
    servers_.clear();
    Execute("delete from TIMMAC where MAC001 >= 10");
    for (const ServedTerminal& t : terminals) {
      std::uint16_t port = FreePort();
      if (t.listening) {
        sim::ServeOptions options;
        options.misbehaviour = t.misbehaviour;
        servers_.push_back(
            std::make_unique<sim::NetworkTerminalServer>("127.0.0.1", 0, Config(t), options));
        servers_.back()->Start();
        port = servers_.back()->Port();
      }
      const std::string m = std::to_string(t.machine);
      Execute(
          "insert into TIMMAC (MAC001, MAC002, MAC003, MAC004, MAC008, MAC009, MAC010, "
          "MAC011, MAC012, MAC013, MAC014) values (" +
          m + ", '" + m + "', 'T" + m + "', '01', '1', '1', " + std::to_string(port) +
          ", 0, '2', '127.0.0.1', '')");
      MakeDue(t.machine);
    }
  }

  // What the downloads left, then a clean slate for the next run.
  Outcome Collect() {
    Outcome o;
    o.log = view_.log;
    std::sort(o.log.begin(), o.log.end());
    o.syslog = Rows("select LOG002, LOG004, LOG005 from SYSLOG order by LOG004");
    o.punches = Rows("select CDA005, Cardno, CDA002 from TIMCDA order by CDA005, CDA002, Cardno");
    o.device_rows = Rows("select MAC001, MAC005, MAC006 from TIMMAC order by MAC001");
    o.copies = TextCopies();
    for (const auto& server : servers_) o.left_on_terminals.push_back(server->Punches().size());
    view_.log.clear();
    Execute("delete from TIMCDA");
    Execute("delete from SYSLOG");
    Execute("update TIMMAC set MAC005 = null, MAC006 = null");
    std::filesystem::remove_all(RecFolder());
    std::filesystem::create_directories(RecFolder());
    return o;
  }

  // The one-terminal-per-tick cycle until every terminal was handled: a handled device leaves
  // the schedule, as the view of a real clock leaves it out for the rest of the minute.
  Outcome Sequential(const std::vector<ServedTerminal>& terminals) {
    Serve(terminals);
    const auto core = Core(1);
    for (std::size_t i = 0; core && i < terminals.size(); ++i) {
      core->Tick();
      core->WaitIdle();
      Execute("update TIMMAC set MAC007 = '' where MAC005 is not null");
    }
    return Collect();
  }

  // One tick of the parallel mode with `workers` workers; its summary line is taken out of the
  // log into `summary`.
  Outcome Parallel(const std::vector<ServedTerminal>& terminals, int workers,
                   std::string* summary = nullptr) {
    Serve(terminals);
    if (const auto core = Core(workers)) {
      core->Tick();
      core->WaitIdle();
    }
    const auto is_summary = [](const std::string& line) {
      return line.find(" 本轮下载结束:") != std::string::npos;
    };
    const auto found = std::find_if(view_.log.begin(), view_.log.end(), is_summary);
    if (found != view_.log.end()) {
      if (summary != nullptr) *summary = *found;
      view_.log.erase(found);
    }
    EXPECT_EQ(std::count_if(view_.log.begin(), view_.log.end(), is_summary), 0)
        << "one summary line per tick";
    return Collect();
  }

  std::vector<std::unique_ptr<sim::NetworkTerminalServer>> servers_;
  SharedLogView shared_{view_};
  SimulatedTerminal unused_{Terminal(1)};  // the selector links to no terminal
  DownloadPresenter selector_{dm_,    store_,          unused_,      shared_,
                              clock_, ProgramFolder(), kServiceCycle};
};

struct ParallelCase {
  const char* name;
  std::vector<ServedTerminal> terminals;
  // The tick's summary line after the time text, the seconds left out.
  std::string summary;
};

void PrintTo(const ParallelCase& c, std::ostream* out) {
  *out << c.name;
}

class ParallelMatchesSequential : public ParallelCycleTest,
                                  public ::testing::WithParamInterface<ParallelCase> {};

// Both modes leave the same log lines, SYSLOG rows, punches, device rows, text copies and
// terminals; the parallel mode adds one summary line.
TEST_P(ParallelMatchesSequential, SameTextsAndRows) {
  const Outcome sequential = Sequential(GetParam().terminals);
  std::string summary;
  const Outcome parallel = Parallel(GetParam().terminals, kWorkers, &summary);
  EXPECT_EQ(parallel, sequential);
  EXPECT_FALSE(sequential.log.empty());
  const std::regex seconds(R"(\d+\.\d秒$)");
  EXPECT_TRUE(std::regex_search(summary, seconds)) << summary;
  EXPECT_EQ(std::regex_replace(summary, seconds, ""), "2012-6-5 8:00:07" + GetParam().summary)
      << summary;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParallelMatchesSequential,
    ::testing::Values(ParallelCase{"Healthy",
                                   {{11, EnrolmentMode::kText, 3},
                                    {12, EnrolmentMode::kNumber, 40},
                                    {13, EnrolmentMode::kText, 0},
                                    {14, EnrolmentMode::kNumber, 2}},
                                   " 本轮下载结束:完成4台,失败0台,存入考勤记录45条,用时"},
                      ParallelCase{
                          "MisbehavingAmongHealthy",
                          {{11, EnrolmentMode::kText, 3},
                           {12, EnrolmentMode::kText, 5, sim::Misbehaviour::kStall},
                           {13, EnrolmentMode::kNumber, 4, sim::Misbehaviour::kRefuseFreeSizes},
                           {14, EnrolmentMode::kNumber, 2, sim::Misbehaviour::kBadChecksum},
                           {15, EnrolmentMode::kText, 1, sim::Misbehaviour::kNone, false},
                           {16, EnrolmentMode::kNumber, 6}},
                          " 本轮下载结束:完成2台,失败4台,存入考勤记录9条,用时"}),
    test_support::CaseName());

// A stalled and a refusing terminal fail alone: the healthy ones are done before the stalled one
// gives up (its wait is long beside theirs, even on a busy machine), its failure comes within its
// bounded wait, and it keeps its records.
TEST_F(ParallelCycleTest, StalledAndRefusingTerminalsFailAlone) {
  const std::vector<ServedTerminal> terminals = {
      {11, EnrolmentMode::kText, 5, sim::Misbehaviour::kStall},
      {12, EnrolmentMode::kText, 4, sim::Misbehaviour::kRefuseFreeSizes},
      {13, EnrolmentMode::kText, 3},
      {14, EnrolmentMode::kNumber, 30}};
  constexpr auto kStallWait = std::chrono::seconds(3);
  Serve(terminals);
  const auto start = std::chrono::steady_clock::now();
  const auto cycle = Cycle(kWorkers, [&] { return NetworkBinding(kStallWait); });
  cycle->RunTick();
  cycle->WaitIdle();
  // The stall costs its own wait, and holds nobody else's download.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kStallWait);

  const auto at = [&](const std::string& text) {
    const auto found = std::find_if(view_.log.begin(), view_.log.end(),
                                    [&](const auto& line) { return line.ends_with(text); });
    return found - view_.log.begin();
  };
  const auto stalled = at(" 机器11的数据下载失败...");
  EXPECT_LT(stalled, static_cast<long>(view_.log.size()));
  EXPECT_LT(at(" 机器13的数据下载完成,共3..."), stalled);
  EXPECT_LT(at(" 机器14的数据下载完成,共30..."), stalled);
  EXPECT_LT(at(" 机器12的数据下载时连接失败..."), stalled);
  EXPECT_EQ(servers_[0]->Punches().size(), 5u);
  EXPECT_EQ(servers_[1]->Punches().size(), 4u);
  EXPECT_EQ(servers_[2]->Punches().size(), 0u);
  EXPECT_EQ(servers_[3]->Punches().size(), 0u);
  EXPECT_EQ(Rows("select count(*) from TIMCDA"), (Table{{"33"}}));
}

// A tick that comes while a terminal downloads leaves it to its worker.
TEST_F(ParallelCycleTest, ATerminalInFlightIsNotTakenAgain) {
  MakeDue(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> reading;
  std::atomic<int> made{0};
  std::vector<std::shared_ptr<HookedTerminal>> terminals;
  std::mutex terminals_mutex;
  const auto make = [&]() -> std::shared_ptr<AttendanceTerminal> {
    auto terminal = std::make_shared<HookedTerminal>(Terminal(2, {Punch("10025", 58, 13)}));
    terminal->read_hook_at = 1;
    if (made++ == 0) {
      terminal->before_read = [&] {
        reading.set_value();
        released.wait();
      };
    }
    std::lock_guard lock(terminals_mutex);
    terminals.push_back(terminal);
    return terminal;
  };
  const auto cycle = Cycle(kWorkers, make);
  cycle->RunTick();
  ASSERT_EQ(reading.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the worker did not start reading";
  cycle->RunTick();  // device 2 is still due, and in flight
  release.set_value();
  cycle->WaitIdle();

  EXPECT_EQ(made.load(), 1) << "a second worker was started for the same terminal";
  EXPECT_EQ(SysLog().size(), 1u);
  EXPECT_EQ(std::count(terminals[0]->Calls().begin(), terminals[0]->Calls().end(),
                       "OpenNetworkLink(\"127.0.0.1\", 4370)"),
            1);
}

// The server goes away between two ticks and comes back: the worker's next command finds its
// link gone and opens a new one.
TEST_F(ParallelCycleTest, AWorkerReopensItsLostLink) {
  const std::vector<ServedTerminal> terminals = {{11, EnrolmentMode::kText, 2}};
  Serve(terminals);
  const auto cycle = Cycle(2);
  cycle->RunTick();
  cycle->WaitIdle();
  ASSERT_EQ(Rows("select count(*) from TIMCDA"), (Table{{"2"}}));

  server_.Kill();
  server_.Start();
  Serve({{12, EnrolmentMode::kNumber, 3}});
  view_.log.clear();
  cycle->RunTick();
  cycle->WaitIdle();
  EXPECT_THAT(view_.log, ::testing::Contains(::testing::EndsWith(" 机器12的数据下载完成,共3...")));
  EXPECT_EQ(Rows("select count(*) from TIMCDA where CDA005 = '12'"), (Table{{"3"}}));
  EXPECT_THAT(view_.errors, ::testing::IsEmpty());
}

// Without the parallel mode a tick takes the view's first due terminal, and only it.
TEST_F(ParallelCycleTest, TheDefaultCycleTakesOneTerminalPerTick) {
  Serve({{11, EnrolmentMode::kText, 1},
         {12, EnrolmentMode::kText, 1},
         {13, EnrolmentMode::kText, 1}});
  const auto terminal = NetworkBinding();
  Presenter(*terminal, kServiceCycle)->RunCycle();
  EXPECT_EQ(Rows("select LOG004 like '%设备11设备记录数据%' from SYSLOG"), (Table{{"1"}}));
  EXPECT_EQ(servers_[1]->Punches().size(), 1u);
  EXPECT_EQ(servers_[2]->Punches().size(), 1u);
}

}  // namespace
}  // namespace attendance::testing
