// CamSnap's grab to preview for a 1280 x 720 frame (read Capture.bmp, decode, cut, resample, show)
// and its cut and resample alone, against libjpeg-turbo encoding the 102 x 136 portrait at
// quality 95, measured in interleaved rounds; prints the medians and their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camsnap/portrait_image.h"
#include "camsnap/portrait_presenter.h"
#include "camsnap/test_picture.h"
#include "image/dib.h"
#include "image/jpeg.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 9;
constexpr int kIterations = 200;

// A driver whose frame is already on the disk: the grab measures CamSnap's part only.
class WrittenFrame final : public camsnap::VideoCapture {
 public:
  bool SelectDriver(int) override { return true; }
  void OpenDriver() override {}
  void StartPreview() override {}
  bool ShowFormatDialog() override { return false; }
  bool ShowSourceDialog() override { return false; }
  bool SaveFrame(const std::string&) override { return true; }
  void CloseDriver() override {}
};

// Shows the portrait as the window does: a copy kept for painting.
class KeepingView final : public camsnap::PortraitView {
 public:
  void ShowMessage(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
  }
  camsnap::Rect CutFrame() const override { return camsnap::kStartCutFrame; }
  void MoveCutFrame(camsnap::Rect) override {}
  void DragCutFrame() override {}
  void ShowPortrait(const image::RgbImage& portrait) override { shown = portrait; }
  std::optional<camsnap::SaveChoice> AskSaveFile() override { return std::nullopt; }
  void Close() override {}

  image::RgbImage shown;
};

// Microseconds per call of `work`, averaged over kIterations calls.
double MicrosecondsPerCall(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kIterations; ++i) work();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kIterations;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const fs::path folder =
      fs::temp_directory_path() / ("camsnap_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const image::RgbImage frame = camsnap::TestPicture({1280, 720});
  std::ofstream(folder / "Capture.bmp", std::ios::binary) << image::EncodeBmp(frame);

  WrittenFrame capture;
  KeepingView view;
  camsnap::PortraitPresenter presenter(capture, view, folder.string() + "/",
                                       (folder / "mypictemp.bmp").string());
  const image::RgbImage portrait = camsnap::CutPortrait(frame, camsnap::kStartCutFrame);
  std::size_t sink = 0;

  struct Case {
    const char* name;
    std::function<void()> work;
    std::vector<double> rounds;
  };
  std::vector<Case> cases = {
      {"grab to preview, 1280 x 720", [&] { presenter.TakePicture(); }, {}},
      {"cut and resample alone",
       [&] { sink += camsnap::CutPortrait(frame, camsnap::kStartCutFrame).pixels[0]; },
       {}},
      {"JPEG of the portrait (reference)",
       [&] { sink += image::EncodeJpeg(portrait, camsnap::kJpegQuality).size(); },
       {}},
  };
  for (int round = 0; round < kRounds; ++round) {
    for (Case& c : cases) c.rounds.push_back(MicrosecondsPerCall(c.work));
  }
  fs::remove_all(folder);

  std::printf("median of %d interleaved rounds of %d calls each:\n", kRounds, kIterations);
  const double reference = Median(cases.back().rounds);
  for (const Case& c : cases) {
    const double median = Median(c.rounds);
    std::printf("  %-34s %9.1f us   ratio to the JPEG %.2f\n", c.name, median, median / reference);
  }
  std::printf("(%zu)\n", sink % 10);  // keeps the work from being optimised away
  return view.shown == portrait ? 0 : 1;
}
