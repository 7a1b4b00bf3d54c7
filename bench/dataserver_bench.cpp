// Punches stored per second through client, server and SQLite (one saveTIMCDA each) against raw
// in-process SQLite doing the same insert, one transaction per row, same WAL and synchronous.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/demo_server_world.h"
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
  bench::DemoServerWorld world("dataserver_bench");

  // Wall time: the server's work and the disk's syncs happen outside the benchmark's thread.
  benchmark::RegisterBenchmark("punch/through_server", ThroughServer, world.Port())->UseRealTime();
  benchmark::RegisterBenchmark("punch/raw_sqlite", bench::RawSqlite, world.RawDb())->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::BestFigureReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double served_rate = reporter.Best("punch/through_server");
  const double raw_rate = reporter.Best("punch/raw_sqlite");
  if (served_rate > 0 && raw_rate > 0) {
    std::printf("\npunches per second (WAL, synchronous FULL, one transaction each):\n");
    std::printf("  through server %10.0f/s   raw SQLite %10.0f/s   ratio %.3f (goal >= 0.5)\n",
                served_rate, raw_rate, served_rate / raw_rate);
  }
  return 0;
}
