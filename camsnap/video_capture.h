// What the window asks of its capture component: a driver, the live picture in the video area,
// the driver's two dialogs and a frame written as a bitmap file.
#pragma once

#include <stdexcept>
#include <string>

namespace camsnap {

// The driver cannot be opened or its live picture started.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// All calls on the window's thread.
class VideoCapture {
 public:
  virtual ~VideoCapture() = default;

  // Selects the driver with this index when one is installed there; false when none is.
  virtual bool SelectDriver(int index) = 0;
  // Connects the selected driver and fits its live picture into the video area, keeping the
  // frame's proportions. Throws CaptureError.
  virtual void OpenDriver() = 0;
  // Starts the live picture. Throws CaptureError.
  virtual void StartPreview() = 0;
  // The driver's video format or source dialog, only with a selected and open driver; when the
  // user accepts, the live picture is fitted again. True when it was accepted.
  virtual bool ShowFormatDialog() = 0;
  virtual bool ShowSourceDialog() = 0;
  // Writes the current frame as a bitmap file (path in UTF-8); false when the driver is not open
  // or the frame was not written.
  virtual bool SaveFrame(const std::string& path) = 0;
  // Disconnects the driver and removes the live picture; the device is free again.
  virtual void CloseDriver() = 0;
};

}  // namespace camsnap
