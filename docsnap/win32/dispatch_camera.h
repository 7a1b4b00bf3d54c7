// The camera control's operations as late-bound IDispatch::Invoke calls by dispatch identifier.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <oaidl.h>

#include <string>
#include <variant>
#include <vector>

#include "docsnap/camera_control.h"

namespace docsnap {

// Calls the control through `control` (not owned; null when the control could not be created, and
// then every call raises CameraError). Integers go as 32-bit automation integers, texts as BSTRs;
// an error the control raises (DISP_E_EXCEPTION) or a failed call becomes CameraError naming the
// operation with the control's own description.
class DispatchCamera final : public CameraControl {
 public:
  explicit DispatchCamera(IDispatch* control) : control_(control) {}

  std::int32_t OpenDevice(std::int32_t device, std::int32_t format_flag, std::int32_t width,
                          std::int32_t height) override;
  void CloseDevice() override;
  void ZoomEnlarge() override;
  void ZoomShrink() override;
  void RotateRight() override;
  void RotateLeft() override;
  void SetAutoCrop(std::int32_t on) override;
  void CaptureToFile(const std::string& path) override;
  void SetCaptureOption(std::int32_t option) override;
  std::int32_t GetDeviceCount() override;
  std::int32_t GetResolutionCount(std::int32_t device, std::int32_t format_code) override;
  std::int32_t GetFormatCount(std::int32_t device) override;
  std::int32_t GetFormatKind(std::int32_t entry) override;
  std::string GetResolutionText(std::int32_t index) override;
  std::string GetDeviceName(std::int32_t device) override;
  void ShowSettingsDialog() override;
  void FitToWindow() override;
  void ActualSize() override;
  void CombineImages(const std::string& output, const std::string& first, const std::string& second,
                     std::int32_t mode) override;
  void SetManualCrop(std::int32_t on) override;

 private:
  using Argument = std::variant<std::int32_t, std::string>;
  // The method's result as a variant the caller clears.
  VARIANT Call(CameraDispId id, const std::vector<Argument>& arguments);
  void CallIgnoringResult(CameraDispId id, const std::vector<Argument>& arguments);
  std::int32_t CallForInteger(CameraDispId id, const std::vector<Argument>& arguments);
  std::string CallForText(CameraDispId id, const std::vector<Argument>& arguments);

  IDispatch* control_;
};

}  // namespace docsnap
