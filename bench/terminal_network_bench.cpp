// Reading 50,000 records from the served terminal through the network binding (connect, count,
// buffered read in chunks, decode), against a plain loopback TCP transfer of the same bytes.
// The two alternate over several rounds; the ratio of their median rates is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "attendance/terminal/network/network_terminal.h"
#include "sim/terminal/network_server.h"

namespace {

namespace net = attendance::network;

constexpr int kRecords = 50000;
constexpr int kRounds = 5;

std::vector<attendance::SimulatedPunch> Punches() {
  std::vector<attendance::SimulatedPunch> punches;
  for (int i = 0; i < kRecords; ++i)
    punches.push_back({std::to_string(100000 + i), 0, {2012, 6, 1 + i % 28, i % 24, i % 60, 7}});
  return punches;
}

std::vector<std::uint8_t> Buffer(const std::vector<attendance::SimulatedPunch>& punches) {
  std::vector<net::NetworkRecord> records;
  for (const auto& punch : punches) records.push_back({punch.enrolment_text, punch.time});
  return net::EncodeAttendanceBuffer(net::RecordLayout::k40, records);
}

void ThroughBinding(benchmark::State& state, std::uint16_t port, std::size_t bytes) {
  for (auto _ : state) {
    net::NetworkTerminal terminal;
    std::int32_t count = 0, n = 0;
    std::string enrolment;
    int read = 0;
    if (terminal.OpenNetworkLink("127.0.0.1", port) && terminal.ReadStatus(1, 6, count) &&
        terminal.LoadAttendanceLog(1)) {
      while (terminal.NextRecordText(1, enrolment, n, n, n, n, n, n, n, n, n)) ++read;
    }
    terminal.CloseLink();
    if (read != kRecords) {
      state.SkipWithError(("records read: " + std::to_string(read)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Serves `bytes` to every client that connects, until the context stops.
class PlainSender {
 public:
  explicit PlainSender(const std::vector<std::uint8_t>& bytes)
      : bytes_(bytes), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PlainSender() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
      if (error) return;
      auto client = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
      client->set_option(asio::ip::tcp::no_delay(true));
      asio::async_write(*client, asio::buffer(bytes_), [client](std::error_code, std::size_t) {});
      Accept();
    });
  }

  const std::vector<std::uint8_t>& bytes_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

void PlainTcp(benchmark::State& state, std::uint16_t port, std::size_t bytes) {
  std::vector<std::uint8_t> in(bytes);
  for (auto _ : state) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::read(socket, asio::buffer(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Keeps every run's rate by benchmark name (the round number cut off).
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (run.error_occurred || it == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      rates[name.substr(0, name.find('/'))].push_back(it->second);
    }
  }
  double Median(const std::string& name) {
    auto& values = rates[name];
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
  const auto punches = Punches();
  const auto bytes = Buffer(punches);
  attendance::SimulatedTerminalConfig terminal;
  terminal.punches = punches;
  sim::NetworkTerminalServer server("127.0.0.1", 0, terminal, {});
  server.Start();
  PlainSender sender(bytes);

  for (int round = 1; round <= kRounds; ++round) {
    const std::string suffix = "/round" + std::to_string(round);
    benchmark::RegisterBenchmark(("binding_50000_records" + suffix).c_str(), ThroughBinding,
                                 server.Port(), bytes.size())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plain_tcp_same_bytes" + suffix).c_str(), PlainTcp, sender.Port(),
                                 bytes.size())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double binding = reporter.Median("binding_50000_records");
  const double plain = reporter.Median("plain_tcp_same_bytes");
  if (binding > 0 && plain > 0)
    std::printf(
        "\nratio binding/plain TCP (median of %d interleaved rounds): %.1f MiB/s vs "
        "%.1f MiB/s, ratio %.3f\n",
        kRounds, binding / 1048576, plain / 1048576, binding / plain);
  return 0;
}
