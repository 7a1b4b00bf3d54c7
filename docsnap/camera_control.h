// The document camera's control as DocSnap uses it: its operations by dispatch identifier, and the
// error a failing call raises.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace docsnap {

// The control's dispatch identifiers; the substitute control answers the same ones.
enum class CameraDispId : std::int32_t {
  OpenDevice = 1,
  CloseDevice = 2,
  ZoomEnlarge = 4,
  ZoomShrink = 5,
  RotateRight = 7,
  RotateLeft = 8,
  SetAutoCrop = 14,
  CaptureToFile = 16,
  SetCaptureOption = 18,
  GetDeviceCount = 19,
  GetResolutionCount = 20,
  GetFormatCount = 21,
  GetFormatKind = 22,
  GetResolutionText = 23,
  GetDeviceName = 24,
  ShowSettingsDialog = 30,
  FitToWindow = 34,
  ActualSize = 35,
  CombineImages = 44,
  SetManualCrop = 50,
};

struct CameraOperation {
  CameraDispId id;
  std::string_view name;
};

// Every operation by its name, as errors name them.
inline constexpr std::array<CameraOperation, 20> kCameraOperations = {{
    {CameraDispId::OpenDevice, "OpenDevice"},
    {CameraDispId::CloseDevice, "CloseDevice"},
    {CameraDispId::ZoomEnlarge, "ZoomEnlarge"},
    {CameraDispId::ZoomShrink, "ZoomShrink"},
    {CameraDispId::RotateRight, "RotateRight"},
    {CameraDispId::RotateLeft, "RotateLeft"},
    {CameraDispId::SetAutoCrop, "SetAutoCrop"},
    {CameraDispId::CaptureToFile, "CaptureToFile"},
    {CameraDispId::SetCaptureOption, "SetCaptureOption"},
    {CameraDispId::GetDeviceCount, "GetDeviceCount"},
    {CameraDispId::GetResolutionCount, "GetResolutionCount"},
    {CameraDispId::GetFormatCount, "GetFormatCount"},
    {CameraDispId::GetFormatKind, "GetFormatKind"},
    {CameraDispId::GetResolutionText, "GetResolutionText"},
    {CameraDispId::GetDeviceName, "GetDeviceName"},
    {CameraDispId::ShowSettingsDialog, "ShowSettingsDialog"},
    {CameraDispId::FitToWindow, "FitToWindow"},
    {CameraDispId::ActualSize, "ActualSize"},
    {CameraDispId::CombineImages, "CombineImages"},
    {CameraDispId::SetManualCrop, "SetManualCrop"},
}};

constexpr std::string_view CameraOperationName(CameraDispId id) {
  for (const CameraOperation& operation : kCameraOperations) {
    if (operation.id == id) return operation.name;
  }
  return "unknown operation";
}

// A call the control refused or failed: its own description when it gave one.
class CameraError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Texts and paths are UTF-8. Any operation may throw CameraError.
class CameraControl {
 public:
  virtual ~CameraControl() = default;

  // 0 when the device is open and previewing.
  virtual std::int32_t OpenDevice(std::int32_t device, std::int32_t format_flag, std::int32_t width,
                                  std::int32_t height) = 0;
  virtual void CloseDevice() = 0;
  virtual void ZoomEnlarge() = 0;
  virtual void ZoomShrink() = 0;
  virtual void RotateRight() = 0;
  virtual void RotateLeft() = 0;
  virtual void SetAutoCrop(std::int32_t on) = 0;
  // Writes the current picture to `path` as a JPEG file before it returns.
  virtual void CaptureToFile(const std::string& path) = 0;
  virtual void SetCaptureOption(std::int32_t option) = 0;
  virtual std::int32_t GetDeviceCount() = 0;
  virtual std::int32_t GetResolutionCount(std::int32_t device, std::int32_t format_code) = 0;
  virtual std::int32_t GetFormatCount(std::int32_t device) = 0;
  // Of the device last given to GetFormatCount.
  virtual std::int32_t GetFormatKind(std::int32_t entry) = 0;
  // Of the device and code last given to GetResolutionCount.
  virtual std::string GetResolutionText(std::int32_t index) = 0;
  virtual std::string GetDeviceName(std::int32_t device) = 0;
  virtual void ShowSettingsDialog() = 0;
  virtual void FitToWindow() = 0;
  virtual void ActualSize() = 0;
  // Mode 1: `first` above `second`; mode 2: side by side.
  virtual void CombineImages(const std::string& output, const std::string& first,
                             const std::string& second, std::int32_t mode) = 0;
  virtual void SetManualCrop(std::int32_t on) = 0;
};

}  // namespace docsnap
