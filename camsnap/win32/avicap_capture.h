// VCap over Video for Windows (avicap32): a capture window inside the video control, driven by
// WM_CAP messages.
#pragma once

#include <windows.h>

#include "camsnap/video_capture.h"

namespace camsnap::win32 {

// The capture component VCap: Video for Windows' capture window in the host panel.
class TVideoCap final : public VideoCapture {
 public:
  // `host` is the 320 x 240 video control; the capture window becomes its child.
  explicit TVideoCap(HWND host) : host_(host) {}
  ~TVideoCap() override { CloseDriver(); }
  TVideoCap(const TVideoCap&) = delete;
  TVideoCap& operator=(const TVideoCap&) = delete;

  bool SelectDriver(int index) override;
  void OpenDriver() override;
  void StartPreview() override;
  bool ShowFormatDialog() override;
  bool ShowSourceDialog() override;
  bool SaveFrame(const std::string& path) override;
  void CloseDriver() override;

 private:
  bool Dialog(UINT message);
  // The capture window fitted to the frame size the driver reports.
  void Refit();

  HWND host_;
  HWND window_ = nullptr;
  int driver_ = -1;
  bool connected_ = false;
};

}  // namespace camsnap::win32
