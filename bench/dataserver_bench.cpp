// Punches stored per second through client, server and SQLite (one saveTIMCDA each) against raw
// in-process SQLite doing the same insert, one transaction per row, same WAL and synchronous.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "dataserver/client/client.h"
#include "dataserver/server/server.h"
#include "dataserver/store/demo_database.h"
#include "dataserver/store/sqlite_db.h"

namespace {

namespace fs = std::filesystem;

// Distinct punch times, so no punch is refused as a duplicate.
dataserver::DateTime PunchTime(int64_t n) {
  return {2012,
          1 + static_cast<int>(n / (28 * 86400) % 12),
          1 + static_cast<int>(n / 86400 % 28),
          static_cast<int>(n / 3600 % 24),
          static_cast<int>(n / 60 % 60),
          static_cast<int>(n % 60),
          0};
}

std::vector<dataserver::Param> PunchParams(int64_t n) {
  using dataserver::Param;
  return {{"@saveclass", int64_t{0}},        {"@CDA001", int64_t{0}},
          {"@CDA002", PunchTime(n)},         {"@CDA003", std::string("2")},
          {"@CDA004", std::string("01")},    {"@CDA005", std::string("1")},
          {"@CDA006", std::string()},        {"@CDA007", int64_t{0}},
          {"@Cardno", std::string("10025")}, {"@okdata", std::string("0")},
          {"@errorcode", std::string()}};
}

void ThroughServer(benchmark::State& state, uint16_t port) {
  dataserver::Client client;
  dataserver::ConnectOptions options;
  options.port = port;
  client.Connect(options);
  static int64_t n = 0;
  for (auto _ : state) {
    const auto out = client.CallProcedure("saveTIMCDA", PunchParams(n++));
    if (out.at(0).value != dataserver::Value{std::string("1")}) {
      state.SkipWithError("punch not stored");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The procedure's insert, prepared once, each row in a transaction of its own.
void RawSqlite(benchmark::State& state, std::string path) {
  dataserver::Db db(path, false);
  dataserver::Stmt begin(db.get(), "BEGIN IMMEDIATE");
  dataserver::Stmt commit(db.get(), "COMMIT");
  dataserver::Stmt insert(
      db.get(),
      "INSERT INTO TIMCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, "
      "CDA007, Cardno, EmpCode) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, EmpCode "
      "FROM EMPLOYEE WHERE CardNo = ?8 ON CONFLICT (Cardno, CDA002) DO NOTHING");
  static int64_t n = 0;
  for (auto _ : state) {
    const auto params = PunchParams(n++);
    begin.Reset();
    begin.Step();
    insert.Reset();
    for (int i = 0; i < 8; ++i)
      insert.Bind(i + 1, params[static_cast<size_t>(i == 7 ? 8 : i + 1)].value);
    insert.Step();
    commit.Reset();
    commit.Step();
  }
  state.SetItemsProcessed(state.iterations());
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      double& best = best_[run.run_name.function_name];
      best = std::max(best, static_cast<double>(it->second));
    }
  }
  double Best(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> best_;
};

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
  benchmark::RegisterBenchmark("punch/raw_sqlite", RawSqlite, raw)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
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
