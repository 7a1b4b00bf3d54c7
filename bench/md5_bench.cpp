// Our MD5 against OpenSSL's (hand-written assembly on x86-64): 8 KiB updates and a 64 MiB file.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved_rounds.h"
#include "platform/shared_read_file.h"
#include "upgrade/md5.h"

namespace {

namespace fs = std::filesystem;

// Times two MD5 implementations on identical bytes, once as bare block updates and once as
// whole-file digests. Main writes the test file, takes its expected digest through OpenSSL,
// registers both pairs, runs them in rounds and prints the medians. The file must exist before the
// expected digest is taken and stay until the last round, since each file iteration opens it
// again.
constexpr size_t kBlock = 8192;
constexpr size_t kFileSize = size_t{64} << 20;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The fixed seed gives both sides of a pair the same input and repeats it from run to run.
  std::mt19937 random(1321);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Owns the EVP context so an early exit of a benchmark cannot leak it.
struct OpenSslMd5 {
  // Initialised once here, so one object serves one digest: updates, then a single FinalHex.
  OpenSslMd5() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_md5(), nullptr); }
  ~OpenSslMd5() { EVP_MD_CTX_free(ctx); }
  std::string FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    upgrade::Md5::Digest ours{};
    // MD5 fills only the front of the buffer, which is sized for OpenSSL's largest digest; the
    // copy takes just the bytes our Digest type holds.
    std::copy_n(digest, ours.size(), ours.begin());
    return upgrade::ToHex(ours);
  }
  EVP_MD_CTX* ctx;
};

void BlocksOurs(benchmark::State& state) {
  const auto block = Pattern(kBlock);
  upgrade::Md5 md5;
  // One digest runs on through all iterations, so setup and final padding stay outside the timed
  // loop.
  for (auto _ : state) {
    md5.Update(block.data(), block.size());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(md5.Final());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

void BlocksOpenSsl(benchmark::State& state) {
  const auto block = Pattern(kBlock);
  OpenSslMd5 md5;
  for (auto _ : state) {
    EVP_DigestUpdate(md5.ctx, block.data(), block.size());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(md5.FinalHex());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

// The same reading path as DigestFileHex, so only the digest differs between the two.
std::string OpenSslFileHex(const std::string& path) {
  const auto file = platform::SharedReadFile::Open(path);
  if (!file) return {};
  OpenSslMd5 md5;
  std::vector<uint8_t> block(kBlock);
  for (uint64_t left = file->Size().value_or(0); left > 0;) {
    // Capped by what is left of the size taken at the start, so bytes appended later are not
    // hashed. The 64 MiB file takes 8192 full reads of 8192 bytes.
    const auto got = file->Read(block.data(), std::min<uint64_t>(left, block.size()));
    // A failed read or an early end gives an empty string, not the digest of a partial file.
    if (!got || *got == 0) return {};
    EVP_DigestUpdate(md5.ctx, block.data(), *got);
    left -= *got;
  }
  return md5.FinalHex();
}

void FileBench(benchmark::State& state, std::string (*digest)(const std::string&),
               const std::string& path, const std::string& expected) {
  for (auto _ : state) {
    if (digest(path) != expected) {
      state.SkipWithError("wrong digest");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  const fs::path path =
      fs::temp_directory_path() / ("md5_bench_" + std::to_string(std::random_device{}()) + ".bin");
  {
    const auto bytes = Pattern(kFileSize);
    // The temporary stream closes at the end of this statement, so the data is flushed before
    // OpenSslFileHex opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::string file = path.string();
  const std::string expected = OpenSslFileHex(file);

  const std::string pairs[] = {"md5_8KiB_blocks", "md5_64MiB_file"};
  benchmark::RegisterBenchmark((pairs[0] + "/ours").c_str(), BlocksOurs);
  benchmark::RegisterBenchmark((pairs[0] + "/openssl").c_str(), BlocksOpenSsl);
  benchmark::RegisterBenchmark((pairs[1] + "/ours").c_str(), FileBench, &upgrade::DigestFileHex,
                               file, expected)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((pairs[1] + "/openssl").c_str(), FileBench, &OpenSslFileHex, file,
                               expected)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("bytes_per_second");
  std::vector<bench::Pair> names;
  // These names must match the registered ones exactly, as both are built from the same prefixes.
  for (const auto& pair : pairs) names.push_back({pair + "/ours", pair + "/openssl"});
  bench::RunRounds(reporter, names, rounds);
  benchmark::Shutdown();
  fs::remove(path);

  std::printf("\nours/OpenSSL, medians:\n");
  for (const auto& pair : names) bench::PrintPair(reporter, pair, 1 << 20, "MiB/s", "goal >= 0.9");
  return 0;
}
