// A capture source for tests: a camera that always shows the known test picture at a chosen frame
// size, fitted into the video control as a driver's live picture would be.
#pragma once

#include <windows.h>

#include "camsnap/cut_geometry.h"
#include "camsnap/video_capture.h"
#include "image/rgb_image.h"

namespace camsnap::win32 {

class SyntheticCapture final : public VideoCapture {
 public:
  SyntheticCapture(HWND host, Size frame);
  ~SyntheticCapture() override { CloseDriver(); }
  SyntheticCapture(const SyntheticCapture&) = delete;
  SyntheticCapture& operator=(const SyntheticCapture&) = delete;

  bool SelectDriver(int index) override { return index == 0; }
  void OpenDriver() override;
  void StartPreview() override {}
  // Accepted at once; the frame size stays.
  bool ShowFormatDialog() override { return window_ != nullptr; }
  bool ShowSourceDialog() override { return window_ != nullptr; }
  bool SaveFrame(const std::string& path) override;
  void CloseDriver() override;

 private:
  HWND host_;
  image::RgbImage picture_;
  HWND window_ = nullptr;
};

}  // namespace camsnap::win32
