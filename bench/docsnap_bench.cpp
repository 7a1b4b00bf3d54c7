// DocSnap's thumbnails: one 5-megapixel JPEG against libjpeg-turbo's own 1/8-scale decode of the
// same file, and a strip of 100 such pictures filled by the worker while a UI loop keeps turning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved_rounds.h"
#include "docsnap/thumbnail.h"
#include "docsnap/thumbnail_loader.h"
#include "image/jpeg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 2592, kHeight = 1944;  // 5 megapixels
constexpr int kStripPictures = 100;

// A page-like photograph: gradients, text-like bars and sensor noise, so it compresses like one.
image::RgbImage Photograph() {
  image::RgbImage image(kWidth, kHeight);
  std::mt19937 random(2026);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* p = image.Row(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      const bool ink = (y / 24) % 2 == 0 && (x / 9) % 5 != 0 && x > 200 && x < kWidth - 200;
      const int base = ink ? 60 : 200 + (x + y) % 40;
      const int noise = static_cast<int>(random() % 17) - 8;
      p[0] = static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(base - 10 + noise, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(base - 20 + noise, 0, 255));
    }
  }
  return image;
}

// The calling thread's processor time: the machine is shared, and its wall clock counts the time
// other programs took from this one.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Decode>
void TimedOnThread(benchmark::State& state, Decode decode) {
  for (auto _ : state) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(decode().pixels.data());
    state.SetIterationTime(ThreadSeconds() - start);
  }
}

void Thumbnail(benchmark::State& state, const std::string& path) {
  TimedOnThread(state, [&] { return docsnap::DecodeThumbnail(path); });
}

void EighthDecode(benchmark::State& state, const std::string& path) {
  TimedOnThread(state, [&] { return image::ReadJpegFile(path, [](int, int) { return 1; }); });
}

// The window's side of a fill: deliveries queued as posted messages, a loop that handles them and
// notes the longest time it went without turning.
struct UiLoop {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<image::RgbImage> queue;

  // Handles deliveries until `count` arrived; the longest gap between two turns of the loop.
  Clock::duration Run(int count) {
    Clock::duration longest{};
    Clock::time_point last = Clock::now();
    for (int handled = 0; handled < count;) {
      std::unique_lock lock(mutex);
      posted.wait_for(lock, std::chrono::milliseconds(5), [this] { return !queue.empty(); });
      while (!queue.empty()) {
        benchmark::DoNotOptimize(queue.front().pixels.data());  // "drawn"
        queue.pop_front();
        ++handled;
      }
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, now - last);
      last = now;
    }
    return longest;
  }
};

void StripOnWorker(benchmark::State& state, const std::vector<std::string>& paths) {
  Clock::duration longest{};
  for (auto _ : state) {
    UiLoop ui;
    docsnap::ThumbnailLoader loader([&ui](std::uint64_t, int, image::RgbImage thumbnail) {
      {
        std::lock_guard lock(ui.mutex);
        ui.queue.push_back(std::move(thumbnail));
      }
      ui.posted.notify_one();
    });
    loader.Load(paths);
    longest = std::max(longest, ui.Run(static_cast<int>(paths.size())));
  }
  state.counters["longest_ui_gap_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}

// The same pictures decoded on the window's own thread: the loop stops for the whole fill.
void StripOnUiThread(benchmark::State& state, const std::vector<std::string>& paths) {
  for (auto _ : state) {
    for (const std::string& path : paths) {
      benchmark::DoNotOptimize(docsnap::DecodeThumbnail(path).pixels.data());
    }
  }
}

// Joined by append: GCC 12 warns falsely about `"literal" + std::string` at -O3.
std::string Joined(std::string a, const std::string& b, const std::string& c = {}) {
  a.append(b).append(c);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder =
      fs::temp_directory_path() / Joined("docsnap_bench_", std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string picture = (folder / "picture.jpg").string();
  image::WriteJpegFile(picture, Photograph(), 90);
  std::vector<std::string> strip;
  for (int i = 0; i < kStripPictures; ++i) {
    const fs::path copy = folder / Joined("2026121412000", std::to_string(i), ".jpg");
    fs::copy_file(picture, copy);
    strip.push_back(copy.string());
  }

  benchmark::RegisterBenchmark("thumbnail_5MP", Thumbnail, picture)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("libjpeg_eighth_decode_5MP", EighthDecode, picture)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("strip_100x5MP_worker", StripOnWorker, strip)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("strip_100x5MP_ui_thread", StripOnUiThread, strip)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);

  const int rounds = bench::TakeRounds(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter;
  // Interleaved rounds, so drift of the machine's speed touches both sides alike.
  const bench::Pair thumbnail{"thumbnail_5MP", "libjpeg_eighth_decode_5MP"};
  bench::RunRounds(reporter, {thumbnail}, rounds);
  benchmark::RunSpecifiedBenchmarks(&reporter, "^strip_");
  benchmark::Shutdown();
  fs::remove_all(folder);

  std::printf("\nthumbnail / libjpeg 1/8 decode, time per picture, medians:\n");
  bench::PrintPair(reporter, thumbnail, 1, "ms", "goal at most 1.1");
  return 0;
}
