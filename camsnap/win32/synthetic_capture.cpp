// The synthetic source: the test picture in a picture box, written as a 24-bit BMP on a grab.
#include "camsnap/win32/synthetic_capture.h"

#include "camsnap/test_picture.h"
#include "camsnap/win32/picture_box.h"
#include "image/dib.h"
#include "platform/durable_file.h"

namespace camsnap::win32 {

// Stands in for a camera with one still picture, made here and kept for the object's life. Opening
// shows it in a picture box fitted like a live picture, and a grab writes the full-size picture,
// not the fitted one. The picture box's handle doubles as the sign that the driver is open.
SyntheticCapture::SyntheticCapture(HWND host, Size frame)
    : host_(host), picture_(TestPicture(frame)) {}

void SyntheticCapture::OpenDriver() {
  const Size shown = FitPreview(kPreviewSize, {picture_.width, picture_.height});
  window_ = CreatePictureBox(host_, RGB(0, 0, 0), 0, 0, shown.width, shown.height);
  if (window_ == nullptr) throw CaptureError("the capture window cannot be made");
  SetPicture(window_, picture_);
}

bool SyntheticCapture::SaveFrame(const std::string& path) {
  if (window_ == nullptr) return false;
  try {
    platform::WriteFileDurably(path, image::EncodeBmp(picture_));
    return true;
  } catch (const platform::DurableWriteError&) {
    // A failed write becomes the interface's false; other exceptions pass through.
    return false;
  }
}

void SyntheticCapture::CloseDriver() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace camsnap::win32
