// Punches stored per second through client, server and SQLite (one saveTIMCDA each, a window of
// them in flight as the download sends them) against raw
// in-process SQLite doing the same insert, one transaction per row, same WAL and synchronous; and
// through client, server, ODBC and PostgreSQL against PostgreSQL's own INSERT loop over libpq.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "dataserver/client/client.h"
#include "dataserver/server/server.h"
#include "dataserver/store/odbc_store.h"
#include "tests/support/postgres_cluster.h"

namespace {

// As the download stores a terminal's punches: a window of calls in flight, answers taken in
// order. The last window's answers are taken after the timed loop; against thousands of punches
// a round that is well within the figures' spread.
void ThroughServer(benchmark::State& state, uint16_t port) {
  dataserver::Client client;
  dataserver::ConnectOptions options;
  options.port = port;
  client.Connect(options);
  static int64_t n = 0;
  bool refused = false;
  const auto take = [&] {
    const auto out = client.ReceiveCall();
    refused = refused || out.at(0).value != dataserver::Value{std::string("1")};
  };
  for (auto _ : state) {
    if (client.in_flight() == client.window()) take();
    client.SendCall("saveTIMCDA", bench::PunchParams(n++));
  }
  while (client.in_flight() > 0) take();
  if (refused) state.SkipWithError("punch not stored");
  state.SetItemsProcessed(state.iterations());
}

// A private PostgreSQL cluster with two demo databases: one served by an in-process dataserver
// through ODBC, the other for the libpq reference.
class PostgresWorld {
 public:
  PostgresWorld() {
    cluster_.CreateDatabase("served", DEMO_POSTGRESQL_SQL);
    cluster_.CreateDatabase("raw", DEMO_POSTGRESQL_SQL);
    dataserver::OdbcSettings settings;
    settings.connection_string = cluster_.ConnectionString("served");
    settings.dialect = dataserver::OdbcDialect::kPostgresql;
    dataserver::ServerOptions options;
    options.store = std::make_shared<dataserver::OdbcStore>(settings);
    options.listen = {asio::ip::make_address("127.0.0.1"), 0};
    server_.emplace(io_, options, [](const std::string&) {});
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PostgresWorld() {
    work_.reset();
    io_.stop();
    thread_.join();
    server_.reset();
  }
  uint16_t Port() const { return server_->local_endpoint().port(); }
  std::string RawConnection() const {
    return "host=127.0.0.1 port=" + std::to_string(cluster_.port()) +
           " dbname=raw user=" + test_support::PostgresCluster::kUser +
           " password=" + cluster_.password();
  }

 private:
  test_support::PostgresCluster cluster_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::optional<dataserver::Server> server_;
  std::thread thread_;
};

// The procedure's insert as one prepared INSERT per punch over libpq, autocommit (synchronous
// commit on, PostgreSQL's default).
void RawPostgresql(benchmark::State& state, std::string connection) {
  PGconn* pg = PQconnectdb(connection.c_str());
  if (PQstatus(pg) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(pg));
    PQfinish(pg);
    return;
  }
  PGresult* prepared = PQprepare(
      pg, "punch",
      "INSERT INTO TIMCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, "
      "EmpCode) VALUES (0, $1::timestamp, '2', '01', '1', '', 0, '10025', 'E001')",
      1, nullptr);
  PQclear(prepared);
  static int64_t n = 0;
  for (auto _ : state) {
    const std::string time = bench::PunchTime(n++).ToText();
    const char* values[] = {time.c_str()};
    PGresult* result = PQexecPrepared(pg, "punch", 1, values, nullptr, nullptr, 0);
    const bool stored = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!stored) {
      state.SkipWithError(PQerrorMessage(pg));
      break;
    }
  }
  PQfinish(pg);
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
  PostgresWorld postgres;
  const std::string odbc = "punch/through_server_odbc", raw_pg = "punch/raw_libpq";
  benchmark::RegisterBenchmark(odbc.c_str(), ThroughServer, postgres.Port())
      ->UseRealTime()
      ->MinTime(2);
  benchmark::RegisterBenchmark(raw_pg.c_str(), RawPostgresql, postgres.RawConnection())
      ->UseRealTime()
      ->MinTime(2);
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("items_per_second");
  const bench::Pair pair{served, raw};
  const bench::Pair pg_pair{odbc, raw_pg};
  bench::RunRounds(reporter, {pair, pg_pair}, rounds);
  benchmark::Shutdown();

  std::printf("\npunches per second (WAL, synchronous FULL, one transaction each), medians:\n");
  bench::PrintPair(reporter, pair, 1, "/s", "goal >= 1.0");
  std::printf(
      "\npunches per second (PostgreSQL, synchronous commit on, one transaction each), "
      "medians:\n");
  bench::PrintPair(reporter, pg_pair, 1, "/s", "goal >= 1.0");
  return 0;
}
