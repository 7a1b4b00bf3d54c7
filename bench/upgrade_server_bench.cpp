// The upgrade server under 200 clients fetching at once: throughput and the server's peak memory,
// for two file sizes, to show that the memory does not follow the size of the files served.
#include <benchmark/benchmark.h>

#include <array>
#include <asio.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "upgrade_server/tests/server_process.h"

namespace {

namespace fs = std::filesystem;
using upgrade_server::testing::ServerProcess;

constexpr int kClients = 200;
constexpr int kDistinctFiles = 8;  // clients share files, so 16 MiB each needs 128 MiB of disk

// "f3.bin": the files clients share, by index. (Appends rather than "f" + text: GCC 12 warns
// falsely about overlapping copies in that form.)
std::string SharedFileName(int index) {
  std::string name = "f";
  // Clients 0, 8, 16 and so on ask for the same file, so the 200 clients put 25 readers on each of
  // the eight files.
  name += std::to_string(index % kDistinctFiles);
  name += ".bin";
  return name;
}

// Peak resident memory of a process in KiB (VmHWM).
long PeakKib(int pid) {
  // A process that is gone or a status file without the line ends in -1. The number starts after
  // the six characters of "VmHWM:"; stol skips the blanks before it and stops at the unit.
  std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

fs::path MakeRoot(size_t file_bytes) {
  const fs::path root = fs::temp_directory_path() /
                        (std::string("upgrade_server_bench_").append(std::to_string(file_bytes)));
  // Leftovers of an interrupted run with the same size go first, so the server lists only the
  // eight files written here.
  fs::remove_all(root);
  fs::create_directories(root);
  std::vector<char> bytes(file_bytes);
  // A fixed seed gives the files the same bytes in every run.
  std::mt19937 random(9000);
  for (int i = 0; i < kDistinctFiles; ++i) {
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(root / SharedFileName(i), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return root;
}

// One raw client: the list, then one file, counted and thrown away as it arrives.
class Fetch : public std::enable_shared_from_this<Fetch> {
 public:
  // `completed` is held by reference and must outlive every handler. Handlers increment it without
  // a lock because a single thread runs `io`.
  Fetch(asio::io_context& io, uint16_t port, int index, size_t expected, int& completed)
      : socket_(io), port_(port), index_(index), expected_(expected), completed_(completed) {}

  // Needs an owning shared_ptr already in place. Each pending handler holds another, so the object
  // lives until a step fails or the last byte arrives, and its socket closes with it.
  void Start() {
    socket_.async_connect({asio::ip::make_address("127.0.0.1"), port_},
                          [self = shared_from_this()](std::error_code error) {
                            if (!error) self->RequestList();
                          });
  }

 private:
  // Byte 0 is the reply's kind, bytes 1 to 4 its length, high byte first: 00 10 00 00 gives
  // 1048576, the 1 MiB file.
  static uint32_t Length(const std::array<uint8_t, 5>& prefix) {
    return (uint32_t{prefix[1]} << 24) | (uint32_t{prefix[2]} << 16) | (uint32_t{prefix[3]} << 8) |
           prefix[4];
  }

  void RequestList() {
    // The explicit 5 keeps the zero bytes, at which a plain literal would end. The text stays in a
    // member because async_write does not copy it.
    request_ = std::string("\0\0\0\1\0", 5);
    asio::async_write(
        socket_, asio::buffer(request_), [self = shared_from_this()](auto error, size_t) {
          if (error) return;
          asio::async_read(self->socket_, asio::buffer(self->prefix_), [self](auto error, size_t) {
            if (error || self->prefix_[0] != 0) return;
            // The list is read to its end so that the next prefix starts at the right byte.
            self->list_.resize(Length(self->prefix_));
            asio::async_read(self->socket_, asio::buffer(self->list_), [self](auto error, size_t) {
              if (!error) self->RequestFile();
            });
          });
        });
  }

  void RequestFile() {
    const std::string name = SharedFileName(index_);
    request_.assign(3, '\0');
    // The request's length counts the kind byte too: "f3.bin" gives 7. One byte is enough only
    // while name and kind stay below 256.
    request_ += static_cast<char>(name.size() + 1);
    request_ += '\x01';
    request_ += name;
    asio::async_write(
        socket_, asio::buffer(request_), [self = shared_from_this()](auto error, size_t) {
          if (error) return;
          asio::async_read(self->socket_, asio::buffer(self->prefix_), [self](auto error, size_t) {
            if (error || self->prefix_[0] != 1 || Length(self->prefix_) != self->expected_) return;
            self->ReadContents();
          });
        });
  }

  void ReadContents() {
    socket_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this()](auto error, size_t n) {
                              // Each read overwrites the same 64 KiB chunk, so a client's memory
                              // does not grow with the file. A connection that ends early leaves
                              // the client uncounted.
                              self->received_ += n;
                              if (self->received_ == self->expected_) {
                                ++self->completed_;
                                return;
                              }
                              if (!error) self->ReadContents();
                            });
  }

  asio::ip::tcp::socket socket_;
  const uint16_t port_;
  const int index_;
  const size_t expected_;
  int& completed_;
  std::string request_;
  std::array<uint8_t, 5> prefix_{};
  std::vector<char> list_;
  std::array<char, 64 * 1024> chunk_;
  size_t received_ = 0;
};

void TwoHundredClients(benchmark::State& state) {
  const size_t file_bytes = static_cast<size_t>(state.range(0)) << 20;
  const fs::path root = MakeRoot(file_bytes);
  // The log lies beside the root, so it is not among the served files and outlasts the root's
  // removal.
  ServerProcess server(root, {"--idle-seconds", "120"},
                       root.parent_path() / "upgrade_server_bench.log");
  // Read before any client connects, as the baseline for the peak taken after the last iteration.
  const long idle_kib = PeakKib(server.pid());
  int completed = 0;
  for (auto _ : state) {
    completed = 0;
    asio::io_context io;
    for (int i = 0; i < kClients; ++i)
      std::make_shared<Fetch>(io, server.port(), i, file_bytes, completed)->Start();
    // Returns once no client has an operation pending, whether it finished or failed; failures
    // show only in the count below.
    io.run();
    if (completed != kClients) {
      state.SkipWithError(
          std::string("clients completed: ").append(std::to_string(completed)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kClients *
                          static_cast<int64_t>(file_bytes));
  state.counters["clients_completed"] = completed;
  state.counters["server_peak_KiB"] = static_cast<double>(PeakKib(server.pid()));
  state.counters["server_start_KiB"] = static_cast<double>(idle_kib);
  fs::remove_all(root);
}
// Wall time is measured because the server's work happens in another process.
BENCHMARK(TwoHundredClients)
    ->Arg(1)
    ->Arg(16)
    ->ArgName("MiB_per_file")
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
