// Punches stored per second through client, server and SQLite (one saveTIMCDA each) against raw
// in-process SQLite doing the same insert, one transaction per row, same WAL and synchronous.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "bench/punch_rate.h"
#include "dataserver/client/client.h"
#include "dataserver/server/server.h"
#include "dataserver/store/demo_database.h"

namespace {

namespace fs = std::filesystem;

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
  const fs::path dir =
      fs::temp_directory_path() / ("dataserver_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string served = (dir / "served.db").string();
  const std::string raw = (dir / "raw.db").string();
  dataserver::CreateDemoDatabase(served);
  dataserver::CreateDemoDatabase(raw);

  asio::io_context io;
  dataserver::ServerOptions options;
  options.db_path = served;
  options.listen = {asio::ip::make_address("127.0.0.1"), 0};
  dataserver::Server server(io, options, [](const std::string&) {});
  auto work = asio::make_work_guard(io);
  std::thread server_thread([&io] { io.run(); });

  // Wall time: the server's work and the disk's syncs happen outside the benchmark's thread.
  benchmark::RegisterBenchmark("punch/through_server", ThroughServer,
                               server.local_endpoint().port())
      ->UseRealTime();
  benchmark::RegisterBenchmark("punch/raw_sqlite", bench::RawSqlite, raw)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::BestFigureReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  work.reset();
  io.stop();
  server_thread.join();
  fs::remove_all(dir);

  const double served_rate = reporter.Best("punch/through_server");
  const double raw_rate = reporter.Best("punch/raw_sqlite");
  if (served_rate > 0 && raw_rate > 0) {
    std::printf("\npunches per second (WAL, synchronous FULL, one transaction each):\n");
    std::printf("  through server %10.0f/s   raw SQLite %10.0f/s   ratio %.3f (goal >= 0.5)\n",
                served_rate, raw_rate, served_rate / raw_rate);
  }
  return 0;
}
