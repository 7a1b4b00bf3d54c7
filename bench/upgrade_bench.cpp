// The upgrade client against references measured in the same run: (a) a run fetching 1 GiB in
// files of mixed sizes from the real upgrade-server, against a plain loopback TCP copy of the same
// bytes followed by md5sum of what arrived; (b) a check of 10,000 current files, against md5sum
// over the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/interleaved_rounds.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade_server/tests/server_process.h"

namespace {

namespace fs = std::filesystem;
using upgrade_server::testing::ServerProcess;

constexpr size_t kMiB = 1 << 20;

// Bytes that do not compress or repeat, quickly made.
void Fill(std::vector<char>& bytes, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::copy_n(reinterpret_cast<const char*>(&x), 8, bytes.data() + i);
  }
}

struct FileSet {
  std::vector<std::string> names;  // relative, '/' separated
  std::vector<size_t> sizes;
};

void WriteFiles(const fs::path& root, const FileSet& set) {
  std::vector<char> bytes;
  for (size_t i = 0; i < set.names.size(); ++i) {
    bytes.resize(set.sizes[i]);
    Fill(bytes, i + 1);
    const fs::path path = root / set.names[i];
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// A relative name from a pattern. (Not by adding strings: GCC 12 warns falsely about overlapping
// copies in that form.)
template <typename... Args>
std::string Name(const char* pattern, Args... args) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, args...);
  return name;
}

// 1 GiB: two files of 256 MiB, six of 64 MiB, fourteen of 8 MiB and 256 of 64 KiB.
FileSet MixedGibibyte() {
  FileSet set;
  const std::pair<int, size_t> groups[] = {
      {2, 256 * kMiB}, {6, 64 * kMiB}, {14, 8 * kMiB}, {256, 64 << 10}};
  for (const auto& [count, size] : groups) {
    for (int i = 0; i < count; ++i) {
      set.names.push_back(Name("s%zu/f%d.bin", size, i));
      set.sizes.push_back(size);
    }
  }
  return set;
}

// 10,000 files of 1 to 32 KiB in 100 folders.
FileSet TenThousandSmall() {
  FileSet set;
  for (int i = 0; i < 10000; ++i) {
    set.names.push_back(Name("d%d/f%d.dat", i / 100, i));
    set.sizes.push_back(1024 + static_cast<size_t>(i * 7919) % (31 * 1024));
  }
  return set;
}

std::vector<std::string> Paths(const fs::path& root, const FileSet& set) {
  std::vector<std::string> paths;
  for (const std::string& name : set.names) paths.push_back((root / name).string());
  return paths;
}

// md5sum over all the files in one process, its output thrown away; false when it failed.
bool Md5sum(const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"md5sum"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return test_support::RunToEnd(argv, {}, std::chrono::minutes(10)).status == 0;
}

void Empty(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

struct Fixture {
  test_support::ScratchFolder scratch{"upgrade_bench"};
  const fs::path& base = scratch.root();
  FileSet big = MixedGibibyte();
  FileSet small = TenThousandSmall();
  fs::path big_root = base / "big";
  fs::path small_root = base / "small";
  fs::path small_copy = base / "small_copy";
  fs::path target = base / "target";
  std::unique_ptr<ServerProcess> big_server, small_server;

  Fixture() {
    WriteFiles(big_root, big);
    WriteFiles(small_root, small);
    fs::copy(small_root, small_copy, fs::copy_options::recursive);
    big_server =
        std::make_unique<ServerProcess>(big_root, std::vector<std::string>{}, base / "big.log");
    small_server =
        std::make_unique<ServerProcess>(small_root, std::vector<std::string>{}, base / "small.log");
  }
};

Fixture* fixture = nullptr;

// (a) ours: check an empty folder, then fetch everything.
void RunFetch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Empty(fixture->target);
    state.ResumeTiming();
    upgrade::TTarnwickUpgrade engine(fixture->target.string(), "127.0.0.1",
                                     fixture->big_server->port());
    if (!engine.CheckForUpdates() || !engine.RunUpdate()) {
      state.SkipWithError(("run failed: " + engine.ErrorText()).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * kMiB);
}

// (a) naive: the same bytes over one loopback connection into files, then md5sum of them.
void RunNaive(benchmark::State& state) {
  const FileSet& set = fixture->big;
  const std::vector<std::string> sources = Paths(fixture->big_root, set);
  const std::vector<std::string> targets = Paths(fixture->target, set);
  for (auto _ : state) {
    state.PauseTiming();
    Empty(fixture->target);
    for (const std::string& path : targets) fs::create_directories(fs::path(path).parent_path());
    state.ResumeTiming();
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::thread sender([&] {
      asio::ip::tcp::socket socket(io);
      socket.connect(acceptor.local_endpoint());
      std::vector<char> chunk(kMiB);
      for (const std::string& path : sources) {
        std::ifstream in(path, std::ios::binary);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
          asio::write(socket, asio::buffer(chunk.data(), static_cast<size_t>(in.gcount())));
      }
    });
    asio::ip::tcp::socket socket(io);
    acceptor.accept(socket);
    std::vector<char> chunk(kMiB);
    for (size_t i = 0; i < targets.size(); ++i) {
      std::ofstream out(targets[i], std::ios::binary);
      for (size_t left = set.sizes[i]; left > 0;) {
        const size_t count = std::min(left, chunk.size());
        asio::read(socket, asio::buffer(chunk.data(), count));
        out.write(chunk.data(), static_cast<std::streamsize>(count));
        left -= count;
      }
    }
    sender.join();
    if (!Md5sum(targets)) {
      state.SkipWithError("md5sum failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * kMiB);
}

// (b) ours: a check of a folder whose 10,000 files are all current.
void CheckCurrent(benchmark::State& state) {
  for (auto _ : state) {
    upgrade::TTarnwickUpgrade engine(fixture->small_copy.string(), "127.0.0.1",
                                     fixture->small_server->port());
    if (!engine.CheckForUpdates() || engine.UpdateCount() != 0) {
      state.SkipWithError(("check failed or found files: " + engine.ErrorText()).c_str());
      break;
    }
  }
}

// (b) reference: md5sum over the same 10,000 files.
void Md5sumCurrent(benchmark::State& state) {
  const std::vector<std::string> paths = Paths(fixture->small_copy, fixture->small);
  for (auto _ : state) {
    if (!Md5sum(paths)) {
      state.SkipWithError("md5sum failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  benchmark::Initialize(&argc, argv);
  Fixture setup;
  fixture = &setup;
  {
    // The server builds and caches its list at the first request: not part of what is measured.
    upgrade::TTarnwickUpgrade warm(setup.small_copy.string(), "127.0.0.1",
                                   setup.small_server->port());
    warm.CheckForUpdates();
    upgrade::TTarnwickUpgrade warm_big(setup.target.string(), "127.0.0.1",
                                       setup.big_server->port());
    warm_big.CheckForUpdates();
  }
  const struct {
    std::string ours, naive;
    const char* goal;
    void (*run_ours)(benchmark::State&);
    void (*run_naive)(benchmark::State&);
  } pairs[] = {
      {"fetch_1GiB/engine_run", "fetch_1GiB/tcp_copy_then_md5sum", "goal <= 0.8", RunFetch,
       RunNaive},
      {"check_10000_current/engine_check", "check_10000_current/md5sum", "goal <= 1.2",
       CheckCurrent, Md5sumCurrent},
  };
  std::vector<bench::Pair> names;
  for (const auto& pair : pairs) {
    names.push_back({pair.ours, pair.naive});
    for (const auto& [name, run] :
         {std::pair(pair.ours, pair.run_ours), std::pair(pair.naive, pair.run_naive)}) {
      benchmark::RegisterBenchmark(name.c_str(), run)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  }

  bench::RoundReporter reporter;
  bench::RunRounds(reporter, names, rounds);
  benchmark::Shutdown();

  std::printf("\ntime ours/reference, medians:\n");
  for (size_t i = 0; i < names.size(); ++i)
    bench::PrintPair(reporter, names[i], 1, "ms", pairs[i].goal);
  return 0;
}
