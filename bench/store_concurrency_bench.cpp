// Punches stored per second by 1, 4, 16 and 32 clients calling saveTIMCDA at once through client,
// server and SQLite, and the commits per second that took, against raw in-process SQLite storing
// one punch per transaction on one thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "dataserver/client/client.h"

namespace {

// Calls each client makes per benchmark iteration: enough that the clients overlap for most of
// it, few enough that a single client's iteration stays short.
constexpr int kCallsPerClient = 20;

std::atomic<int64_t> g_next_punch{0};

// Each iteration: `clients` connections, each on a thread of its own, store kCallsPerClient
// punches apiece, every call waiting for its answer as the download cycle does.
void Clients(benchmark::State& state, const bench::DemoServerWorld* world, int clients) {
  dataserver::ConnectOptions options;
  options.port = world->Port();
  std::vector<std::unique_ptr<dataserver::Client>> links;
  for (int c = 0; c < clients; ++c) {
    links.push_back(std::make_unique<dataserver::Client>());
    links.back()->Connect(options);
  }
  std::atomic<bool> failed{false};
  const uint64_t commits_before = world->Commits();
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (auto& link : links) {
      threads.emplace_back([&failed, client = link.get()] {
        for (int i = 0; i < kCallsPerClient; ++i) {
          const auto out = client->CallProcedure("saveTIMCDA", bench::PunchParams(g_next_punch++));
          if (out.at(0).value != dataserver::Value{std::string("1")}) failed = true;
        }
      });
    }
    for (auto& t : threads) t.join();
    if (failed) {
      state.SkipWithError("punch not stored");
      break;
    }
  }
  const int64_t calls = state.iterations() * clients * kCallsPerClient;
  state.SetItemsProcessed(calls);
  state.counters["commits"] = benchmark::Counter(
      static_cast<double>(world->Commits() - commits_before), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  bench::DemoServerWorld world("store_concurrency_bench");

  // Wall time: the server's work and the disk's syncs happen outside the benchmark's thread.
  const std::string raw = "punch/raw_sqlite";
  benchmark::RegisterBenchmark(raw.c_str(), bench::RawSqlite, world.RawDb())
      ->UseRealTime()
      ->MinTime(1);
  std::vector<bench::Pair> pairs;
  for (int clients : {1, 4, 16, 32}) {
    const std::string name = "punch/clients_" + std::to_string(clients);
    benchmark::RegisterBenchmark(name.c_str(), Clients, &world, clients)->UseRealTime()->MinTime(1);
    pairs.push_back({name, raw});
  }
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("items_per_second");
  bench::RunRounds(reporter, pairs, rounds);
  benchmark::Shutdown();

  std::printf(
      "\npunch calls per second through the server (WAL, synchronous FULL), medians, against "
      "raw SQLite with one transaction per punch on one thread:\n");
  for (const bench::Pair& pair : pairs) {
    bench::PrintPair(reporter, pair, 1, "/s", "more clients: higher");
    const double commits = bench::Median(reporter.Figures(pair.measured + ":commits"));
    const double calls = bench::Median(reporter.Figures(pair.measured));
    if (commits > 0) {
      std::printf("  %-34s %10.1f commits/s, %.2f calls per commit\n", "", commits,
                  calls / commits);
    }
  }
  return 0;
}
