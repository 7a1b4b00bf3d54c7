// The capture operations as Video for Windows messages to the capture window.
#include "camsnap/win32/avicap_capture.h"

#include <vfw.h>

#include "camsnap/cut_geometry.h"
#include "platform/win32/wide_text.h"

namespace camsnap::win32 {
namespace {

// Runs a camera by sending messages to a child capture window placed on host_. SelectDriver
// records an index, OpenDriver creates the window and connects that driver, and StartPreview, the
// dialogs and SaveFrame then depend on that connection. CloseDriver clears the window and the
// connection but keeps the index, so OpenDriver can follow without a new selection.
constexpr int kCaptureWindowId = 5001;
// 1000 / 30 frames per second, rounded.
constexpr WPARAM kPreviewMilliseconds = 33;

}  // namespace

bool TVideoCap::SelectDriver(int index) {
  char name[80] = {};
  char version[80] = {};
  // A failed lookup replaces an earlier choice with -1, which OpenDriver and Dialog refuse.
  driver_ =
      capGetDriverDescriptionA(static_cast<UINT>(index), name, sizeof name, version, sizeof version)
          ? index
          : -1;
  return driver_ >= 0;
}

void TVideoCap::OpenDriver() {
  if (driver_ < 0) throw CaptureError("no capture driver is installed");
  window_ = capCreateCaptureWindowA("VCap", WS_CHILD | WS_VISIBLE, 0, 0, kPreviewSize.width,
                                    kPreviewSize.height, host_, kCaptureWindowId);
  if (window_ == nullptr) throw CaptureError("the capture window cannot be made");
  if (!SendMessageW(window_, WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(driver_), 0)) {
    // Destroyed and cleared before the throw, so a later CloseDriver finds nothing to undo.
    DestroyWindow(window_);
    window_ = nullptr;
    throw CaptureError("the capture driver does not connect");
  }
  connected_ = true;
  // With scaling on, the video stretches to the window, so Refit sizes the picture by sizing the
  // window.
  SendMessageW(window_, WM_CAP_SET_SCALE, TRUE, 0);
  SendMessageW(window_, WM_CAP_SET_PREVIEWRATE, kPreviewMilliseconds, 0);
  Refit();
}

void TVideoCap::StartPreview() {
  if (!connected_) throw CaptureError("the capture driver is not open");
  SendMessageW(window_, WM_CAP_SET_PREVIEW, TRUE, 0);
  Refit();
}

bool TVideoCap::ShowFormatDialog() {
  return Dialog(WM_CAP_DLG_VIDEOFORMAT);
}

bool TVideoCap::ShowSourceDialog() {
  return Dialog(WM_CAP_DLG_VIDEOSOURCE);
}

bool TVideoCap::Dialog(UINT message) {
  if (driver_ < 0 || !connected_ || !SendMessageW(window_, message, 0, 0)) return false;
  Refit();
  // A new format can shrink the window: going from 640 x 480 to 1280 x 720 takes it from 240 to
  // 180 rows, and the host must repaint the 60 uncovered.
  InvalidateRect(host_, nullptr, TRUE);
  return true;
}

bool TVideoCap::SaveFrame(const std::string& path) {
  if (!connected_) return false;
  const std::wstring name = platform::win32::Wide(path);
  return SendMessageW(window_, WM_CAP_FILE_SAVEDIBW, 0, reinterpret_cast<LPARAM>(name.c_str())) !=
         FALSE;
}

void TVideoCap::CloseDriver() {
  if (window_ == nullptr) return;
  if (connected_) SendMessageW(window_, WM_CAP_DRIVER_DISCONNECT, 0, 0);
  DestroyWindow(window_);
  window_ = nullptr;
  connected_ = false;
}

void TVideoCap::Refit() {
  // Zeroed first: if the query fills nothing in, FitPreview gets 0 x 0 and returns the full 320 x
  // 240.
  CAPSTATUS status{};
  SendMessageW(window_, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status));
  const Size shown = FitPreview(kPreviewSize, {static_cast<int>(status.uiImageWidth),
                                               static_cast<int>(status.uiImageHeight)});
  MoveWindow(window_, 0, 0, shown.width, shown.height, TRUE);
}

}  // namespace camsnap::win32
