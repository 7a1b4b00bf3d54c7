// Punches stored per second through client, server and SQLite (one saveTIMCDA each) against raw
// in-process SQLite doing the same insert, one transaction per row, same WAL and synchronous.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "dataserver/client/client.h"

namespace {

void ThroughServer(benchmark::State& state, uint16_t port) {
  dataserver::Client client;
  dataserver::ConnectOptions options;
  options.port = port;
  client.Connect(options);
  static int64_t n = 0;
  for (auto _ : state) {
    const auto out = client.CallProcedure("saveTIMCDA", bench::PunchParams(n++));
    if (out.at(0).value != dataserver::Value{std::string("1")}) {
      state.SkipWithError("punch not stored");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  bench::DemoServerWorld world("dataserver_bench");

  // Wall time: the server's work and the disk's syncs happen outside the benchmark's thread.
  const std::string served = "punch/through_server", raw = "punch/raw_sqlite";
  benchmark::RegisterBenchmark(served.c_str(), ThroughServer, world.Port())
      ->UseRealTime()
      ->MinTime(2);
  benchmark::RegisterBenchmark(raw.c_str(), bench::RawSqlite, world.RawDb())
      ->UseRealTime()
      ->MinTime(2);
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("items_per_second");
  const bench::Pair pair{served, raw};
  bench::RunRounds(reporter, {pair}, rounds);
  benchmark::Shutdown();

  std::printf("\npunches per second (WAL, synchronous FULL, one transaction each), medians:\n");
  bench::PrintPair(reporter, pair, 1, "/s", "goal >= 0.5");
  return 0;
}
